"""Screen rectangles as the controls report them."""


class Rect:
    """A rectangle in screen pixels; `right` and `bottom` lie just outside it."""

    __slots__ = ("left", "top", "right", "bottom")

    def __init__(self, left=0, top=0, right=0, bottom=0):
        self.left = int(left)
        self.top = int(top)
        self.right = int(right)
        self.bottom = int(bottom)

    def width(self):
        return self.right - self.left

    def height(self):
        return self.bottom - self.top

    def xcenter(self):
        return self.left + self.width() // 2

    def ycenter(self):
        return self.top + self.height() // 2

    def isempty(self):
        return self.width() <= 0 or self.height() <= 0

    def contains(self, x, y):
        return self.left <= x < self.right and self.top <= y < self.bottom

    def __eq__(self, other):
        if not isinstance(other, Rect):
            return NotImplemented
        return (self.left, self.top, self.right, self.bottom) == \
            (other.left, other.top, other.right, other.bottom)

    def __hash__(self):
        return hash((self.left, self.top, self.right, self.bottom))

    def __repr__(self):
        return "Rect(%d, %d, %d, %d)" % (self.left, self.top, self.right, self.bottom)

    def __str__(self):
        return "(%d,%d,%d,%d)[%dx%d]" % (self.left, self.top, self.right, self.bottom,
                                         self.width(), self.height())
