// The view's enumerations and mouse flags, shared by the view, its tools and the Qt-free
// calibration code. Plain ints in the fields that hold them.
#pragma once

enum DisplayMode { DISPLAY_SOURCE = 0, DISPLAY_PROCESSING = 1, DISPLAY_GRAPH = 2 };

enum PointMode { POINT_MODE_NONE = 0, POINT_MODE_ARRANGE = 1, POINT_MODE_DELETE = 2 };

enum TransformType { TRANSFORM_AFFINE = 0, TRANSFORM_4POINT_MAPPING = 1 };

// The twelve calibration handles: corners, then affine points, then scale markers.
enum HandleId {
    HANDLE_NONE = -1,
    HANDLE_LEFT_TOP = 0,
    HANDLE_RIGHT_TOP = 1,
    HANDLE_RIGHT_BOTTOM = 2,
    HANDLE_LEFT_BOTTOM = 3,
    HANDLE_Y_AXIS = 4,
    HANDLE_ORIGIN = 5,
    HANDLE_X_AXIS = 6,
    HANDLE_ROTATION_CENTER = 7,
    HANDLE_XMIN = 8,
    HANDLE_XMAX = 9,
    HANDLE_YMIN = 10,
    HANDLE_YMAX = 11,
};

// Keys and buttons held during a mouse message, with the values of the mouse messages' flags.
enum MouseKeyFlags : unsigned {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};
