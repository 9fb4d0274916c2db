"""Constants of the spreadsheet object model that the command module passes."""


class LookAt:
    xlPart = 2
    xlWhole = 1


class Direction:
    xlUp = -4162
    xlToLeft = -4159
    xlDown = -4121
    xlToRight = -4161
