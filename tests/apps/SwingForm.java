// A Swing frame with a menu bar (File: Open, Quit; Edit: Copy and the
// submenu Insert: Date) and a combo
// box of countries, for tests of real input into a program that draws its
// menus and lists inside its own frame. Takes the frame's title as its first
// argument, and "packed" as its second for a frame packed round its widgets,
// too small for the combo box's open list, which Swing then shows in an X
// window of its own; prints "ready" once the frame is shown, "shown <menu>" as a menu
// opens, "chosen <item>" as a menu item is chosen and "selected <country>"
// as the combo box's choice changes.
import java.awt.BorderLayout;
import java.awt.FlowLayout;
import java.awt.event.ItemEvent;

import javax.swing.JComboBox;
import javax.swing.JFrame;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;
import javax.swing.JPanel;
import javax.swing.SwingUtilities;
import javax.swing.event.MenuEvent;
import javax.swing.event.MenuListener;

public class SwingForm {
  private static void say(String line) {
    System.out.println(line);
    System.out.flush();
  }

  private static JMenu menu(String name, String... items) {
    JMenu menu = new JMenu(name);
    menu.addMenuListener(new MenuListener() {
      public void menuSelected(MenuEvent e) { say("shown " + name); }
      public void menuDeselected(MenuEvent e) {}
      public void menuCanceled(MenuEvent e) {}
    });
    for (String item : items) {
      JMenuItem entry = new JMenuItem(item);
      entry.addActionListener(e -> say("chosen " + item));
      menu.add(entry);
    }
    return menu;
  }

  public static void main(String[] args) {
    String title = args.length > 0 ? args[0] : "qvworker swing";
    SwingUtilities.invokeLater(() -> {
      JFrame frame = new JFrame(title);
      frame.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
      JMenuBar bar = new JMenuBar();
      bar.add(menu("File", "Open", "Quit"));
      JMenu edit = menu("Edit", "Copy");
      edit.add(menu("Insert", "Date"));
      bar.add(edit);
      frame.setJMenuBar(bar);
      JComboBox<String> countries =
          new JComboBox<>(new String[] {"Germany", "Spain", "France", "Italy"});
      countries.getAccessibleContext().setAccessibleName("Country");
      countries.addItemListener(e -> {
        if (e.getStateChange() == ItemEvent.SELECTED) say("selected " + e.getItem());
      });
      JPanel panel = new JPanel(new FlowLayout(FlowLayout.LEFT));
      panel.add(countries);
      frame.getContentPane().add(panel, BorderLayout.CENTER);
      if (args.length > 1 && args[1].equals("packed")) {
        frame.pack();
      } else {
        frame.setSize(360, 300);
      }
      frame.setLocation(100, 100);
      frame.setVisible(true);
      // Once the frame shows and takes events.
      SwingUtilities.invokeLater(() -> say("ready"));
    });
  }
}
