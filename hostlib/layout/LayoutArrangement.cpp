// Natural sizes bottom-up, then placement top-down: a group hands each child a cell along its
// main axis and the child sits in it by its own alignment (or the group's default for children).
#include "hostlib/layout/LayoutArrangement.h"

#include <algorithm>
#include <set>

namespace layout {

namespace {

// Upper bound that Checked enforces on measured sizes and on the result of every subexpression.
// Two values at the bound multiply to 256,000,000, so the 64-bit arithmetic in Evaluate has ample
// room before the check.
constexpr int32_t maxCoordinate = 16000;
constexpr int32_t offscreenOrigin = -4000;

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};

// Works in two passes that must run in order: NaturalSize measures the tree, then Place walks it
// again and appends items. A bad size in either pass clears ok_ for good and yields 0, so results
// mean nothing until ok() has been checked after each pass.
class Arranger {
public:
    explicit Arranger(const TextMeasure& measure) : measure_(measure) {}

    bool ok() const { return ok_; }

    // Each recursive call ends in Checked, so every intermediate result must be in range as well
    // as the total. For example 4 - 12 + 20 is evaluated as (4 - 12) + 20, and the -8 fails the
    // layout although the sum would be 12.
    int32_t Evaluate(const Expr& expr) {
        int64_t value = 0;
        switch (expr.op) {
        case Expr::Op::Number:
            value = expr.number;
            break;
        case Expr::Op::TextWidth:
            value = measure_.TextWidth(ShownText(expr.text));
            break;
        case Expr::Op::MaxCharWidth:
            value = measure_.MaxCharWidth();
            break;
        case Expr::Op::Add:
            value = int64_t(Evaluate(expr.operands[0])) + Evaluate(expr.operands[1]);
            break;
        case Expr::Op::Subtract:
            value = int64_t(Evaluate(expr.operands[0])) - Evaluate(expr.operands[1]);
            break;
        case Expr::Op::Multiply:
            value = int64_t(Evaluate(expr.operands[0])) * Evaluate(expr.operands[1]);
            break;
        case Expr::Op::Max:
            // Reads the first operand without a check; the parser never builds a Max with an empty
            // operand list.
            value = Evaluate(expr.operands[0]);
            for (size_t index = 1; index < expr.operands.size(); ++index) {
                value = std::max<int64_t>(value, Evaluate(expr.operands[index]));
            }
            break;
        }
        return Checked(value);
    }

    // Sizes are between 0 and maxCoordinate; anything else makes the layout unusable.
    int32_t Checked(int64_t value) {
        if (value < 0 || value > maxCoordinate) {
            ok_ = false;
            return 0;
        }
        return int32_t(value);
    }

    int32_t Spacing(const Node& group) {
        return group.spacing ? Evaluate(*group.spacing) : defaultSpacing;
    }

    // Kinds without a case start at 0 by 0 and get their size only from width and height. An
    // explicit width or height replaces the built-in one for that axis alone, so a button with
    // just a width keeps its standard height.
    Size ItemSize(const Node& item) {
        const std::string_view text = ShownText(item.name);
        const int32_t line = measure_.LineHeight();
        Size size;
        switch (item.kind) {
        case NodeKind::Button:
            // The text gets 20 pixels of padding in total, but the minimum wins for short
            // captions: a text of 40 gives max(75, 60) = 75, a text of 60 gives 80.
            size = {std::max(buttonMinWidth, measure_.TextWidth(text) + 20), buttonHeight};
            break;
        case NodeKind::StaticText:
            size = {measure_.TextWidth(text), line};
            break;
        case NodeKind::Edit:
            size = {8 * measure_.MaxCharWidth(), line + 8};
            break;
        case NodeKind::Popup:
            size = {measure_.TextWidth(text) + 32, line + 10};
            break;
        case NodeKind::Slider:
            size = {100, 24};
            break;
        default:
            break;
        }
        if (item.width) {
            size.width = Evaluate(*item.width);
        }
        if (item.height) {
            size.height = Evaluate(*item.height);
        }
        size.width = Checked(size.width);
        size.height = Checked(size.height);
        return size;
    }

    // Sums the children along the main axis and takes the largest across it. A row of 75x23 and
    // 40x16 with spacing 6 is 75 + 40 + 6 = 121 wide and 23 high. Offscreen children count for
    // neither size nor spacing, and their contents are first measured during placement.
    Size NaturalSize(const Node& node) {
        if (!IsGroup(node.kind)) {
            return ItemSize(node);
        }
        // An offscreen group is not a row, so it stacks its children downwards like a column.
        const bool row = node.kind == NodeKind::Row;
        int64_t main = 0;
        int64_t cross = 0;
        int32_t visible = 0;
        for (const Node& child : node.children) {
            if (child.kind == NodeKind::Offscreen) {
                continue;
            }
            const Size size = NaturalSize(child);
            main += row ? size.width : size.height;
            cross = std::max<int64_t>(cross, row ? size.height : size.width);
            ++visible;
        }
        // Spacing lies between visible children only. With fewer than two the expression is not
        // evaluated here, so a spacing that is out of range shows up only when PlaceGroup
        // evaluates it.
        if (visible > 1) {
            main += int64_t(Spacing(node)) * (visible - 1);
        }
        const int32_t mainSize = Checked(main);
        const int32_t crossSize = Checked(cross);
        return row ? Size{mainSize, crossSize} : Size{crossSize, mainSize};
    }

    // Sits a child of the given natural extent in a cell of `available` starting at `start`.
    static void AlignInCell(Align align, int32_t start, int32_t available, int32_t natural,
                            int32_t& position, int32_t& extent) {
        switch (align) {
        case Align::Fill:
            position = start;
            extent = available;
            break;
        case Align::End:
            position = start + available - natural;
            extent = natural;
            break;
        case Align::Centre:
            // Integer division drops the odd pixel: a natural 16 in a cell of 23 is moved by 7 / 2
            // = 3.
            position = start + (available - natural) / 2;
            extent = natural;
            break;
        // Start and Unset both end up here.
        default:
            position = start;
            extent = natural;
            break;
        }
    }

    void Place(const Node& node, PixelRect cell, bool offscreen) {
        if (!ok_) {
            return;
        }
        if (!IsGroup(node.kind)) {
            PlaceItem(node, cell, offscreen);
            return;
        }
        // Only the presence of the index counts, not its value: each such group gets its own
        // running number, so two groups written with the same index stay apart. The push and pop
        // must enclose PlaceGroup so that the top of the stack is the innermost group while its
        // items are placed.
        if (node.windowGroup) {
            windowGroups_.push_back(groupsSeen_++);
        }
        PlaceGroup(node, cell, offscreen);
        if (node.windowGroup) {
            windowGroups_.pop_back();
        }
    }

    // The cell is at least as large as the natural size except for offscreen groups, whose cell
    // has no extent. Children are visited in placement order, which is also the order in which
    // their items reach items_.
    void PlaceGroup(const Node& node, PixelRect cell, bool offscreen) {
        const bool row = node.kind == NodeKind::Row;
        std::vector<const Node*> order;
        for (const Node& child : node.children) {
            order.push_back(&child);
        }
        // Reversing changes more than positions: items without a slot keep this order in the
        // template, and the search for the first end or centred child runs over the reversed list.
        if (node.reversed) {
            std::reverse(order.begin(), order.end());
        }
        const Size natural = NaturalSize(node);
        const int32_t spacing = Spacing(node);
        const int32_t mainAvailable = row ? cell.width : cell.height;
        // The clamp covers offscreen groups: their cell is 0 wide and high, and the difference
        // would otherwise be negative.
        const int32_t extra = std::max(0, mainAvailable - (row ? natural.width : natural.height));

        // Main-axis space left over goes to the children that fill, else before the first child
        // that sits at the end, else half of it before the first centred child.
        std::vector<Size> sizes;
        int32_t fillers = 0;
        for (const Node* child : order) {
            // Offscreen children still get an entry, which keeps sizes and order on the same
            // index.
            sizes.push_back(child->kind == NodeKind::Offscreen ? Size{} : NaturalSize(*child));
            if (child->kind != NodeKind::Offscreen && MainAlign(node, *child) == Align::Fill) {
                ++fillers;
            }
        }
        int32_t gapIndex = -1;
        int32_t gap = 0;
        if (fillers == 0) {
            for (size_t index = 0; index < order.size() && gapIndex < 0; ++index) {
                if (order[index]->kind != NodeKind::Offscreen &&
                    MainAlign(node, *order[index]) == Align::End) {
                    // In a row 300 wide, two buttons of 75 with spacing 6 need 156 and leave 144.
                    // If the second sits at the end it starts at 75 + 6 + 144 = 225 and finishes
                    // exactly at 300.
                    gapIndex = int32_t(index);
                    gap = extra;
                }
            }
            for (size_t index = 0; index < order.size() && gapIndex < 0; ++index) {
                if (order[index]->kind != NodeKind::Offscreen &&
                    MainAlign(node, *order[index]) == Align::Centre) {
                    gapIndex = int32_t(index);
                    gap = extra / 2;
                }
            }
        }

        int32_t cursor = row ? cell.x : cell.y;
        int32_t fillersLeft = fillers;
        int32_t extraLeft = extra;
        // Tracks the first visible child rather than index 0, so an offscreen child at the front
        // causes no spacing.
        bool first = true;
        for (size_t index = 0; index < order.size(); ++index) {
            const Node& child = *order[index];
            if (child.kind == NodeKind::Offscreen) {
                // Outside the client area, left of and above it, where nothing is seen.
                Place(child,
                      {offscreenOrigin, offscreenOrigin, sizes[index].width, sizes[index].height},
                      true);
                continue;
            }
            if (!first) {
                cursor += spacing;
            }
            first = false;
            if (int32_t(index) == gapIndex) {
                cursor += gap;
            }
            int32_t mainExtent = row ? sizes[index].width : sizes[index].height;
            if (MainAlign(node, child) == Align::Fill && fillersLeft > 0) {
                // Dividing what is left by the fillers left hands out every pixel: 10 among three
                // gives 10 / 3 = 3, then 7 / 2 = 3, then 4 / 1 = 4. The share is added to the
                // natural size, so filling children do not become equally large.
                const int32_t share = extraLeft / fillersLeft;
                mainExtent += share;
                extraLeft -= share;
                --fillersLeft;
            }
            PixelRect childCell;
            int32_t crossPosition = 0;
            int32_t crossExtent = 0;
            AlignInCell(CrossAlign(node, child), row ? cell.y : cell.x,
                        row ? cell.height : cell.width,
                        row ? sizes[index].height : sizes[index].width, crossPosition, crossExtent);
            if (row) {
                childCell = {cursor, crossPosition, mainExtent, crossExtent};
            } else {
                childCell = {crossPosition, cursor, crossExtent, mainExtent};
            }
            // Hands the flag down, so all items below an offscreen group carry it however deep
            // they are nested.
            Place(child, childCell, offscreen);
            cursor += mainExtent;
        }
    }

    static Align Own(const Node& child, bool horizontal) {
        return horizontal ? child.horizontal : child.vertical;
    }

    // The result may be Unset when neither child nor group says anything; such a child simply
    // follows the previous one.
    static Align MainAlign(const Node& group, const Node& child) {
        const bool row = group.kind == NodeKind::Row;
        const Align own = Own(child, row);
        return own != Align::Unset ? own : (row ? group.childHorizontal : group.childVertical);
    }

    // Unless told otherwise groups stretch across their parent; across a row items are centred,
    // so that a label sits level with its field, and across a column they start at the left.
    static Align CrossAlign(const Node& group, const Node& child) {
        const bool row = group.kind == NodeKind::Row;
        // The cross axis is the other one, hence the negation: for a row this reads the child's
        // vertical alignment.
        const Align own = Own(child, !row);
        if (own != Align::Unset) {
            return own;
        }
        const Align byGroup = row ? group.childVertical : group.childHorizontal;
        if (byGroup != Align::Unset) {
            return byGroup;
        }
        if (IsGroup(child.kind)) {
            return Align::Fill;
        }
        return row ? Align::Centre : Align::Start;
    }

    // The cell has already been aligned and sized by PlaceGroup, so it becomes the item's
    // rectangle unchanged.
    void PlaceItem(const Node& node, PixelRect cell, bool offscreen) {
        PlacedItem item;
        item.kind = node.kind;
        item.id = node.view.value_or(-1);
        item.slot = node.slot;
        item.rect = cell;
        item.text = std::string(ShownText(node.name));
        item.className = std::string(ShownText(node.className));
        if (node.kind == NodeKind::StaticText) {
            // Looks only at the node's own alignment. A child_horizontal inherited from the group
            // can move the box but leaves its text at the left.
            item.textAlign = node.horizontal == Align::Centre ? TextAlign::Centre
                             : node.horizontal == Align::End  ? TextAlign::Right
                                                              : TextAlign::Left;
        }
        item.tabStop = node.tabStop;
        item.defaultButton = node.defaultButton;
        item.startsGroup = node.startsGroup;
        item.offscreen = offscreen;
        items_.push_back(std::move(item));
        // Must stay paired with the push above: ArrangeLayout looks up an item's owner by the
        // item's index.
        owners_.push_back(windowGroups_.empty() ? -1 : windowGroups_.back());
    }

    std::vector<PlacedItem>& items() { return items_; }
    std::vector<int32_t>& owners() { return owners_; }

private:
    const TextMeasure& measure_;
    bool ok_ = true;
    std::vector<PlacedItem> items_;
    // For each placed item the innermost group with a window-group index around it (-1: none).
    std::vector<int32_t> owners_;
    std::vector<int32_t> windowGroups_;
    int32_t groupsSeen_ = 0;
};

} // namespace

std::optional<Arrangement> ArrangeLayout(const Layout& layout, const TextMeasure& measure) {
    Arranger arranger(measure);
    Node root;
    root.kind = NodeKind::Column;
    // The top level is spaced by 12 instead of the default 6 that nested groups get.
    root.spacing = Expr{Expr::Op::Number, 12, {}, {}};
    root.children = layout.children;
    const Size natural = arranger.NaturalSize(root);
    if (!arranger.ok()) {
        return std::nullopt;
    }
    // The root's cell is exactly its natural size, so no space is left over down the dialog;
    // groups below it can still gain width by stretching to the widest element.
    arranger.Place(root, {dialogMargin, dialogMargin, natural.width, natural.height}, false);
    // Needed a second time because placement evaluates expressions the first pass skipped, such as
    // those inside offscreen groups or the spacing of a group with one child.
    if (!arranger.ok()) {
        return std::nullopt;
    }
    Arrangement arrangement;
    arrangement.title = std::string(ShownText(layout.title));
    arrangement.standardAboutBox = layout.standardAboutBox;
    arrangement.clientWidth = natural.width + 2 * dialogMargin;
    arrangement.clientHeight = natural.height + 2 * dialogMargin;
    const std::vector<PlacedItem>& placed = arranger.items();
    std::vector<size_t> order(placed.size());
    for (size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    // Sorts indices instead of items so that they still lead into owners(). Two items without a
    // slot compare as equal, and the stable sort then keeps them in the order they were placed.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const auto& slotA = placed[a].slot;
        const auto& slotB = placed[b].slot;
        if (slotA.has_value() != slotB.has_value()) {
            return slotA.has_value();
        }
        return slotA.has_value() && *slotA < *slotB;
    });
    // A group with a window-group index starts a window group at its first item in template
    // order, so the arrow keys move within the group.
    std::vector<PlacedItem> items;
    std::set<int32_t> groupsStarted;
    for (size_t index : order) {
        items.push_back(placed[index]);
        const int32_t owner = arranger.owners()[index];
        // The insertion succeeds only for the first item of each owner. Items in a nested window
        // group belong to the inner one, so they never start the outer group.
        if (owner >= 0 && groupsStarted.insert(owner).second) {
            items.back().startsGroup = true;
        }
    }
    std::set<int32_t> slots;
    std::set<int32_t> ids;
    for (const PlacedItem& item : items) {
        // A failed insertion means a duplicate. Ids below 0 are left out because all items without
        // a view share -1.
        if ((item.slot && !slots.insert(*item.slot).second) ||
            (item.id >= 0 && !ids.insert(item.id).second)) {
            return std::nullopt;
        }
    }
    arrangement.items = std::move(items);
    return arrangement;
}

} // namespace layout
