#pragma once
// Token ids of the command grammar: the executor's whole vocabulary. A line's meaning is
// read only from which of these ids were matched and the values that came with them.
// Several ids are shared between commands so that one test serves all of them; the
// comments name the words that carry each id.
#include <cstdint>

namespace tok {

constexpr uint16_t Generic = 1;  // words the executor never tells apart

// delay, camera
constexpr uint16_t DelayMs = 2;
constexpr uint16_t Camera = 3;  // `camera`, also `log camera`
constexpr uint16_t CaptureFile = 4;
constexpr uint16_t Log = 5;  // `log`, also `camera log`
constexpr uint16_t Set = 6;  // set / set-to in camera, view, fog, light, point
constexpr uint16_t X = 7;    // camera set, diag reproject
constexpr uint16_t Y = 8;
constexpr uint16_t Z = 9;
constexpr uint16_t Yaw = 10;
constexpr uint16_t Pitch = 11;
constexpr uint16_t Step = 12;  // unit step of motion and of plane alpha
constexpr uint16_t Slightly = 13;
constexpr uint16_t Advance = 14;
constexpr uint16_t Retreat = 15;
constexpr uint16_t Left = 16;
constexpr uint16_t Right = 17;
constexpr uint16_t Up = 18;
constexpr uint16_t Down = 19;
constexpr uint16_t Look = 20;
constexpr uint16_t LookLeft = 21;
constexpr uint16_t LookRight = 22;
constexpr uint16_t LookUp = 23;
constexpr uint16_t LookDown = 24;
constexpr uint16_t Xplane = 25;
constexpr uint16_t XplaneAlpha = 26;
constexpr uint16_t Red = 27;
constexpr uint16_t Green = 28;
constexpr uint16_t Blue = 29;

// bind, keymap
constexpr uint16_t BindPress = 30;
constexpr uint16_t KeyCode = 31;
constexpr uint16_t BoundCommand = 32;
constexpr uint16_t BindHold = 33;
constexpr uint16_t BindRelease = 34;
constexpr uint16_t DragShift = 35;
constexpr uint16_t DragButton = 36;  // value: left 1, right 2
constexpr uint16_t DragAxis = 37;    // value: x-axis 0, y-axis 1
constexpr uint16_t DragFactor = 38;
constexpr uint16_t DragAction = 39;  // value: none 0 .. pan-y 11
constexpr uint16_t KeymapActivate = 40;
constexpr uint16_t KeymapName = 41;
constexpr uint16_t KeymapDescription = 42;

// view
constexpr uint16_t View = 43;
constexpr uint16_t RasterSize = 44;
constexpr uint16_t Larger = 45;
constexpr uint16_t Smaller = 46;
constexpr uint16_t RasterValue = 47;
constexpr uint16_t RasterRange = 48;
constexpr uint16_t ViewSwitch = 49;  // value: the ViewKind
constexpr uint16_t Zoom = 50;
constexpr uint16_t ZoomView = 51;  // value: the ViewKind, 255 current
constexpr uint16_t Amount = 52;    // factor or amount: zoom, clip, offset, light, grow
constexpr uint16_t In = 53;
constexpr uint16_t Out = 54;
constexpr uint16_t Clip = 55;
constexpr uint16_t Offset = 56;  // view/light offset, depth offset of ordering
constexpr uint16_t Fog = 57;
constexpr uint16_t FogOn = 58;
constexpr uint16_t FogOff = 59;
constexpr uint16_t FogLevel = 60;

// model
constexpr uint16_t ModelSlot = 61;  // value: slot number, 255 the next free slot
constexpr uint16_t LoadFile = 62;
constexpr uint16_t AlphaComponent = 63;
constexpr uint16_t ComputeNormals = 64;
constexpr uint16_t Append = 65;
constexpr uint16_t Recolor = 66;  // also `reproject recolor-projectable`
constexpr uint16_t ColorFile = 67;
constexpr uint16_t GrayUncolorable = 68;
constexpr uint16_t DeleteUncolorable = 69;
constexpr uint16_t UndeleteColorable = 70;
constexpr uint16_t ColorQualityReset = 71;
constexpr uint16_t Restrict = 72;
constexpr uint16_t RestrictTarget = 73;
constexpr uint16_t SaveFile = 74;  // model save and selection save
constexpr uint16_t Selection = 75;
constexpr uint16_t Delete = 76;  // selection delete, point delete
constexpr uint16_t UndeleteAll = 77;
constexpr uint16_t SelectionReset = 78;
constexpr uint16_t FitPlane = 79;
constexpr uint16_t Component = 80;
constexpr uint16_t Grow = 81;
constexpr uint16_t Boundary = 82;
constexpr uint16_t WalkEdge = 83;
constexpr uint16_t WalkSteps = 84;
constexpr uint16_t DumpComponents = 85;
constexpr uint16_t Transform = 86;
constexpr uint16_t Matrix = 87;
constexpr uint16_t MatrixFirst = 88;  // 88..99: rows x, y, z, columns 1..3 and offset
constexpr uint16_t MatrixLast = 99;
constexpr uint16_t TransformPitch = 100;
constexpr uint16_t Angle = 101;
constexpr uint16_t TransformYaw = 102;
constexpr uint16_t TransformRoll = 103;
constexpr uint16_t ScaleFactor = 104;
constexpr uint16_t TranslateX = 105;
constexpr uint16_t TranslateY = 106;
constexpr uint16_t TranslateZ = 107;
constexpr uint16_t TransformTo = 108;
constexpr uint16_t Compose = 109;
constexpr uint16_t Display = 110;
constexpr uint16_t Refine = 111;
constexpr uint16_t Generalize = 112;
constexpr uint16_t DisplayNone = 113;
constexpr uint16_t DisplayPoints = 114;
constexpr uint16_t DisplayFaces = 115;
constexpr uint16_t DisplayEdges = 116;
constexpr uint16_t Info = 117;
constexpr uint16_t Point = 118;
constexpr uint16_t PointId = 119;
constexpr uint16_t PointX = 120;
constexpr uint16_t PointY = 121;
constexpr uint16_t PointZ = 122;
constexpr uint16_t See = 123;  // saved point see, NVM camera see

// model N nvm
constexpr uint16_t Nvm = 124;
constexpr uint16_t NvmModelId = 125;
constexpr uint16_t NvmFile = 126;
constexpr uint16_t Search = 127;
constexpr uint16_t Reorder = 128;
constexpr uint16_t Dense = 129;
constexpr uint16_t DepthTolerance = 130;
constexpr uint16_t MaxDepth = 131;
constexpr uint16_t MinDepth = 132;
constexpr uint16_t NoMap = 133;
constexpr uint16_t Show = 134;
constexpr uint16_t Image = 135;
constexpr uint16_t PlanarPoints = 136;
constexpr uint16_t SpatialPoints = 137;
constexpr uint16_t Matching = 138;
constexpr uint16_t NextMatch = 139;
constexpr uint16_t PrevMatch = 140;
constexpr uint16_t Hide = 141;
constexpr uint16_t HideAll = 142;
constexpr uint16_t NvmCamera = 143;
constexpr uint16_t OrderBy = 144;
constexpr uint16_t OrderDistance = 145;
constexpr uint16_t OrderDepth = 146;
constexpr uint16_t First = 147;
constexpr uint16_t OrderName = 148;
constexpr uint16_t OrderIndex = 149;
constexpr uint16_t OrderSeen = 150;
constexpr uint16_t Next = 151;  // camera next, log next-station
constexpr uint16_t Prev = 152;  // camera prev, log prev-station
constexpr uint16_t CurrentCamera = 153;
constexpr uint16_t AllCameras = 154;
constexpr uint16_t CameraSpec = 155;
constexpr uint16_t SetActive = 156;
constexpr uint16_t Refresh = 157;
constexpr uint16_t Reproject = 158;
constexpr uint16_t ReprojectSelection = 159;
constexpr uint16_t ThrowCursor = 160;
constexpr uint16_t UndeleteColorableCam = 161;
constexpr uint16_t DeleteUnprojectable = 162;
constexpr uint16_t GrayUnprojectable = 163;
constexpr uint16_t DumpProjectable = 164;
constexpr uint16_t MarkProjectable = 165;
constexpr uint16_t Summary = 166;
constexpr uint16_t DepthFile = 167;
constexpr uint16_t ResetQuality = 168;
constexpr uint16_t Diag = 169;
constexpr uint16_t DiagInfo = 170;
constexpr uint16_t DiagMeasurements = 171;
constexpr uint16_t DiagReproject = 172;

// light
constexpr uint16_t Light = 173;
constexpr uint16_t LightEnable = 174;
constexpr uint16_t LightDisable = 175;
constexpr uint16_t LightRaise = 176;
constexpr uint16_t Brighten = 177;
constexpr uint16_t Quadratic = 178;
constexpr uint16_t Linear = 179;
constexpr uint16_t Constant = 180;
constexpr uint16_t LightDrop = 181;
constexpr uint16_t LightDrag = 182;

// exit, exec, flag, log, set
constexpr uint16_t Exit = 183;
constexpr uint16_t ExecFile = 184;
constexpr uint16_t FlagBit = 185;  // value: the flag's bit
constexpr uint16_t FlagClear = 186;
constexpr uint16_t FlagToggle = 187;
constexpr uint16_t LogFileName = 188;
constexpr uint16_t LogCommit = 189;
constexpr uint16_t SetNvm = 190;
constexpr uint16_t NvmAlpha = 191;
constexpr uint16_t Reprojection = 192;
constexpr uint16_t MinDot = 193;
constexpr uint16_t MaxDot = 194;
constexpr uint16_t CacheEnable = 195;
constexpr uint16_t CacheDisable = 196;
constexpr uint16_t BlendOn = 197;  // set reprojection blend on|off
constexpr uint16_t BlendOff = 198;

// model N display walls [on|off]
constexpr uint16_t DisplayWalls = 215;
constexpr uint16_t WallsChoice = 216;  // value: 1 on, 0 off
// model N display labels|splays [on|off]
constexpr uint16_t DisplayLabels = 205;
constexpr uint16_t DisplaySplays = 206;
constexpr uint16_t Switch = 207;  // value: 1 on, 0 off
// undo, redo, set undo-memory
constexpr uint16_t Undo = 225;
constexpr uint16_t Redo = 226;
constexpr uint16_t UndoMemory = 227;
constexpr uint16_t UndoMegabytes = 228;

// view set eye-dome
constexpr uint16_t EyeDome = 235;
constexpr uint16_t EyeDomeSwitch = 236;  // value: 1 on, 0 off

}  // namespace tok
