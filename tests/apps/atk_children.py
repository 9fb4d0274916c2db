"""ATK's method for the child at an index (AtkObjectClass.ref_child), which GObject introspection does not
give to Python: an accessible class written in Python answers it through `child_at_index` once
`answer_children_by_index` has put a caller of that into the class's own table."""
import ctypes

_gobject = ctypes.CDLL("libgobject-2.0.so.0")
_gobject.g_type_class_ref.restype = ctypes.c_void_p
_gobject.g_type_class_ref.argtypes = [ctypes.c_size_t]
_gobject.g_object_ref.restype = ctypes.c_void_p
_gobject.g_object_ref.argtypes = [ctypes.c_void_p]
_pointer_of = ctypes.pythonapi.PyCapsule_GetPointer
_pointer_of.restype = ctypes.c_void_p
_pointer_of.argtypes = [ctypes.py_object, ctypes.c_char_p]

_REF_CHILD = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int)
# AtkObjectClass begins with its GObjectClass, 17 pointer-sized fields, then get_name, get_description,
# get_parent, get_n_children and ref_child.
_REF_CHILD_SLOT = 17 + 4

_objects = {}  # each object that answers, by its address


def _address(obj):
    return _pointer_of(obj.__gpointer__, None)


@_REF_CHILD
def _ref_child(address, index):
    obj = _objects.get(address)
    child = obj.child_at_index(index) if obj is not None else None
    if child is None:
        return None
    # The caller owns what it gets; the object keeps its own reference.
    return _gobject.g_object_ref(_address(child))


def answer_children_by_index(obj):
    """Makes `obj` answer the question for its child at an index with obj.child_at_index(index)."""
    klass = ctypes.cast(_gobject.g_type_class_ref(hash(type(obj).__gtype__)), ctypes.POINTER(ctypes.c_void_p))
    klass[_REF_CHILD_SLOT] = ctypes.cast(_ref_child, ctypes.c_void_p).value
    _objects[_address(obj)] = obj
