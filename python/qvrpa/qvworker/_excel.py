from ._pb import *


class Excel:
    pass
