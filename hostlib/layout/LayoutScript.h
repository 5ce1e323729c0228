// The layout language of the utility library: a script that describes a dialog as nested row and
// column groups of items. Parsing is portable; sizes that need the dialog's font stay as
// expressions until LayoutArrangement measures them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

// Where a node sits along one axis of the space its group gives it: at the start (left, top),
// at the end (right, bottom), centred, or stretched over all of it.
enum class Align : uint8_t { Unset, Start, End, Centre, Fill };

enum class NodeKind : uint8_t {
    Row,
    Column,
    Offscreen, // a column placed outside the visible area (items a dialog needs but never shows)
    User,      // a control of the class the layout names (or a plain static without one)
    Control,
    Button,
    StaticText,
    Edit,
    Popup,
    Slider,
};

bool IsGroup(NodeKind kind);

// An integer expression over constants, variables, text widths and the largest character width.
struct Expr {
    enum class Op : uint8_t { Number, TextWidth, MaxCharWidth, Add, Subtract, Multiply, Max };
    Op op = Op::Number;
    int32_t number = 0;
    std::string text; // TextWidth: the stored "$$$/key=default" form
    std::vector<Expr> operands;
};

struct Node {
    NodeKind kind = NodeKind::Column;
    // Items
    std::optional<int32_t> slot;
    std::optional<int32_t> view;       // the dialog item id
    std::optional<int32_t> resourceId; // named resource; the library carries none and ignores it
    std::optional<Expr> width;
    std::optional<Expr> height;
    std::string name;      // stored form of the text
    std::string className; // stored form of the class
    bool tabStop = false;
    bool defaultButton = false;
    bool startsGroup = false;
    // Every node
    Align horizontal = Align::Unset;
    Align vertical = Align::Unset;
    // Groups
    Align childHorizontal = Align::Unset;
    Align childVertical = Align::Unset;
    std::optional<Expr> spacing;
    std::optional<int32_t> windowGroup;
    bool reversed = false;
    std::vector<Node> children;
};

struct Layout {
    std::string title; // stored form
    bool standardAboutBox = false;
    bool useMacAppearance = false; // accepted; means nothing on Windows
    std::vector<Node> children;    // stacked as a column inside the dialog's margins
};

// The shown part of a stored text: what follows the "=" of "$$$/key=default"; other texts whole.
std::string_view ShownText(std::string_view stored);

// Parses a script (plain text, no FD FF marker). Null for anything malformed.
std::optional<Layout> ParseLayoutScript(std::string_view script);

// Parses a layout resource: the bytes FD FF, then the script. Null for anything malformed.
std::optional<Layout> ParseLayoutResource(const uint8_t* data, size_t size);

} // namespace layout
