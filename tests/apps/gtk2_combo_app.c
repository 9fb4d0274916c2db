/* A GTK 2 window with three combo boxes without an entry, for tests of what
 * a combo box of the older toolkit holds and of the lists that a call opens
 * in it, and an "Apply" button. "Protocol" is an option menu, whose items
 * each show a picture and a text, as an instant messenger's dialog of a new
 * account has it: the menu lends the chosen item's picture and text to its
 * button. "Network" is a combo box of the same items, each in a picture cell
 * and a text cell. Both hold "Bonjour", "Gadu-Gadu", "IRC" and "Zephyr",
 * "Bonjour" chosen. "Colour" is a combo box of texts only: "Red" (chosen),
 * "Green", "Blue", "Yellow".
 * Takes the window's title as its first argument; prints "ready" once the
 * window is shown, "selected <item>" whenever a box's choice changes and
 * "clicked" when Apply is pressed. Built by its tests
 * (tests/python/gtk2_apps.py). */
#include <gtk/gtk.h>
#include <stdio.h>

enum { PICTURE, TEXT, COLUMNS };

static const struct {
  const char* text;
  guint32 colour;
} kProtocols[] = {{"Bonjour", 0x3465a4ff}, {"Gadu-Gadu", 0xedd400ff}, {"IRC", 0x73d216ff}, {"Zephyr", 0xcc0000ff}};

static void say(const char* line) {
  printf("%s\n", line);
  fflush(stdout);
}

static void say_selected(const char* text) {
  gchar* line = g_strconcat("selected ", text, NULL);
  say(line);
  g_free(line);
}

/* A square of one colour: the pictures need no icon theme. */
static GdkPixbuf* square(guint32 rgba) {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  gdk_pixbuf_fill(picture, rgba);
  return picture;
}

static void on_option_changed(GtkOptionMenu* menu, gpointer data) {
  (void)data;
  const gint at = gtk_option_menu_get_history(menu);
  if (at >= 0 && (size_t)at < G_N_ELEMENTS(kProtocols)) say_selected(kProtocols[at].text);
}

static GtkWidget* protocol_menu(void) {
  GtkWidget* menu = gtk_menu_new();
  for (size_t i = 0; i < G_N_ELEMENTS(kProtocols); ++i) {
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    GdkPixbuf* picture = square(kProtocols[i].colour);
    gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(picture), FALSE, FALSE, 0);
    g_object_unref(picture);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(kProtocols[i].text), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(item), row);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  GtkWidget* box = gtk_option_menu_new();
  gtk_option_menu_set_menu(GTK_OPTION_MENU(box), menu);
  gtk_option_menu_set_history(GTK_OPTION_MENU(box), 0);
  atk_object_set_name(gtk_widget_get_accessible(box), "Protocol");
  g_signal_connect(box, "changed", G_CALLBACK(on_option_changed), NULL);
  return box;
}

/* `column`: the model's column of the items' texts. */
static void on_changed(GtkComboBox* box, gpointer column) {
  GtkTreeIter at;
  if (!gtk_combo_box_get_active_iter(box, &at)) return;
  gchar* text = NULL;
  gtk_tree_model_get(gtk_combo_box_get_model(box), &at, GPOINTER_TO_INT(column), &text, -1);
  say_selected(text);
  g_free(text);
}

static GtkWidget* network_box(void) {
  GtkListStore* store = gtk_list_store_new(COLUMNS, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  for (size_t i = 0; i < G_N_ELEMENTS(kProtocols); ++i) {
    GdkPixbuf* picture = square(kProtocols[i].colour);
    GtkTreeIter at;
    gtk_list_store_append(store, &at);
    gtk_list_store_set(store, &at, PICTURE, picture, TEXT, kProtocols[i].text, -1);
    g_object_unref(picture);
  }
  GtkWidget* box = gtk_combo_box_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);
  GtkCellRenderer* picture = gtk_cell_renderer_pixbuf_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(box), picture, FALSE);
  gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(box), picture, "pixbuf", PICTURE, NULL);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(box), text, TRUE);
  gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(box), text, "text", TEXT, NULL);
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), 0);
  atk_object_set_name(gtk_widget_get_accessible(box), "Network");
  g_signal_connect(box, "changed", G_CALLBACK(on_changed), GINT_TO_POINTER(TEXT));
  return box;
}

static GtkWidget* colour_box(void) {
  GtkWidget* box = gtk_combo_box_new_text();
  gtk_combo_box_append_text(GTK_COMBO_BOX(box), "Red");
  gtk_combo_box_append_text(GTK_COMBO_BOX(box), "Green");
  gtk_combo_box_append_text(GTK_COMBO_BOX(box), "Blue");
  gtk_combo_box_append_text(GTK_COMBO_BOX(box), "Yellow");
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), 0);
  atk_object_set_name(gtk_widget_get_accessible(box), "Colour");
  g_signal_connect(box, "changed", G_CALLBACK(on_changed), GINT_TO_POINTER(0));
  return box;
}

static gboolean on_mapped(GtkWidget* window, GdkEvent* event, gpointer data) {
  (void)window;
  (void)event;
  (void)data;
  say("ready");
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "qvworker gtk2 combo boxes");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 140);
  gtk_window_move(GTK_WINDOW(window), 100, 100);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);

  GtkWidget* column = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(column), 6);
  /* Each says its changes from after its first choice on. */
  GtkWidget* boxes[] = {protocol_menu(), network_box(), colour_box()};
  for (size_t i = 0; i < G_N_ELEMENTS(boxes); ++i) {
    gtk_box_pack_start(GTK_BOX(column), boxes[i], FALSE, FALSE, 0);
  }
  GtkWidget* apply = gtk_button_new_with_label("Apply");
  g_signal_connect_swapped(apply, "clicked", G_CALLBACK(say), (gpointer) "clicked");
  gtk_box_pack_start(GTK_BOX(column), apply, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
