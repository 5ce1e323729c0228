// Tokenizer and recursive-descent parser of the layout language. Every read is bounds-checked and
// nesting is limited, so any byte sequence yields either a layout or null.
#include "hostlib/layout/LayoutScript.h"

#include <array>
#include <map>
#include <utility>

#include "contract/LayoutViews.h"

namespace layout {

namespace {

// Elements and expressions count their depth separately, each against this limit, which bounds the
// parser's recursion.
constexpr int maxNesting = 32;
constexpr int32_t maxNumber = 32767;
// Variables are copied where they are used; the budget keeps chains of doubling variables from
// growing without bound.
constexpr int32_t expressionNodeBudget = 4000;

// Counts operators as well as leaves, so a + b with plain numbers is three nodes. Factor uses this
// as the price of copying a variable.
int32_t CountNodes(const Expr& expr) {
    int32_t count = 1;
    for (const Expr& operand : expr.operands) {
        count += CountNodes(operand);
    }
    return count;
}

// The words of the language with what they stand for.
template <typename Value> struct Named {
    std::string_view name;
    Value value;
};

// Sizes in pixels at the dialog font's usual size.
constexpr std::array namedNumbers{
    Named<int32_t>{"gLargeSpace", 12},      Named<int32_t>{"gSmallGap", 4},
    Named<int32_t>{"gPIPreviewWidth", 202}, Named<int32_t>{"gPIPreviewHeight", 152},
    Named<int32_t>{"gZoomButtonWidth", 24}, Named<int32_t>{"gZoomButtonHeight", 20},
    Named<int32_t>{"gPISliderHeight", 24},
};

// Kept in stored form, with the key before the equals sign; ShownText cuts the key off when a text
// is measured or placed.
constexpr std::array namedTexts{
    Named<std::string_view>{"gOKString", "$$$/KorvanePlugin/Shared/OK=OK"},
    Named<std::string_view>{"gCancelString", "$$$/KorvanePlugin/Shared/Cancel=Cancel"},
};

constexpr std::array namedViews{
    Named<int32_t>{"tkOKButton", okButtonView},
    Named<int32_t>{"tkCancelButton", cancelButtonView},
    Named<int32_t>{"tkPreviewControl", previewControlView},
    Named<int32_t>{"tkZoomLevelText", zoomLevelTextView},
    Named<int32_t>{"tkZoomOutButton", zoomOutButtonView},
    Named<int32_t>{"tkZoomInButton", zoomInButtonView},
};

constexpr std::array namedKinds{
    Named<NodeKind>{"row", NodeKind::Row},
    Named<NodeKind>{"column", NodeKind::Column},
    Named<NodeKind>{"offscreen", NodeKind::Offscreen},
    Named<NodeKind>{"user", NodeKind::User},
    Named<NodeKind>{"control", NodeKind::Control},
    Named<NodeKind>{"button", NodeKind::Button},
    Named<NodeKind>{"static", NodeKind::StaticText},
    Named<NodeKind>{"edit", NodeKind::Edit},
    Named<NodeKind>{"popup", NodeKind::Popup},
    Named<NodeKind>{"slider", NodeKind::Slider},
};

// Left and top both mean Start, right and bottom both mean End. The axis comes from the attribute,
// not from the word, so either word of a pair works on either axis.
constexpr std::array namedAligns{
    Named<Align>{"align_fill", Align::Fill},     Named<Align>{"align_left", Align::Start},
    Named<Align>{"align_top", Align::Start},     Named<Align>{"align_right", Align::End},
    Named<Align>{"align_bottom", Align::End},    Named<Align>{"align_center", Align::Centre},
    Named<Align>{"align_centre", Align::Centre},
};

// Linear search returning a pointer into the table, or null. The tables have static storage, so
// the pointer stays valid after the call.
template <typename Table>
auto Find(const Table& table, std::string_view name) -> const typename Table::value_type* {
    for (const auto& entry : table) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

enum class TokenKind : uint8_t { End, Word, Number, Text, Code, Symbol };

// The text is a view into the script, not a copy, so the script's buffer must live as long as the
// token is used.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text; // Word, Text (without quotes), Code (the four characters), Symbol
    int32_t number = 0;
};

// Compares against ASCII ranges only, so the result does not depend on the locale and bytes
// outside ASCII never belong to a word.
bool IsWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
    return IsWordStart(c) || IsDigit(c);
}

// Hands out one token per call and moves at_ behind it. After a false return the position may lie
// inside a broken token, so the caller has to stop.
class Lexer {
public:
    explicit Lexer(std::string_view source) : source_(source) {}

    // False when the input holds something that is no token.
    bool Next(Token& token) {
        SkipBlanks();
        token = Token{};
        // The end of input is a success with kind End, and further calls return it again.
        if (at_ >= source_.size()) {
            return true;
        }
        const char c = source_[at_];
        if (IsWordStart(c)) {
            const size_t start = at_;
            while (at_ < source_.size() && IsWordChar(source_[at_])) {
                ++at_;
            }
            token.kind = TokenKind::Word;
            token.text = source_.substr(start, at_ - start);
            return true;
        }
        if (IsDigit(c)) {
            int32_t value = 0;
            while (at_ < source_.size() && IsDigit(source_[at_])) {
                value = value * 10 + (source_[at_] - '0');
                // Checked after every digit, so the value never exceeds 32767 * 10 + 9 = 327679
                // and cannot overflow however many digits follow.
                if (value > maxNumber) {
                    return false;
                }
                ++at_;
            }
            if (at_ < source_.size() && IsWordStart(source_[at_])) {
                return false; // "12px" and the like
            }
            token.kind = TokenKind::Number;
            token.number = value;
            return true;
        }
        // There are no escapes: the next quote closes the text. A line break or a zero byte before
        // it fails the parse, so a forgotten quote cannot swallow the following lines.
        if (c == '"') {
            const size_t start = ++at_;
            while (at_ < source_.size() && source_[at_] != '"') {
                if (source_[at_] == '\n' || source_[at_] == '\r' || source_[at_] == '\0') {
                    return false;
                }
                ++at_;
            }
            if (at_ >= source_.size()) {
                return false; // a text cut short
            }
            token.kind = TokenKind::Text;
            token.text = source_.substr(start, at_ - start);
            ++at_;
            return true;
        }
        if (c == '\'') {
            // Six bytes are needed: quote, four characters, quote. The length is tested first, so
            // reading at_ + 5 stays inside the source; at_ is below the size here, so the
            // subtraction cannot wrap.
            if (source_.size() - at_ < 6 || source_[at_ + 5] != '\'') {
                return false;
            }
            token.kind = TokenKind::Code;
            token.text = source_.substr(at_ + 1, 4);
            for (char part : token.text) {
                // The cast keeps bytes from 0x80 up from being taken for negative values, and so
                // for control characters, where char is signed.
                if (static_cast<unsigned char>(part) < 0x20 || part == '\'') {
                    return false;
                }
            }
            at_ += 6;
            return true;
        }
        // The minus sign is only a symbol of its own. Numbers are unsigned, and Factor accepts no
        // leading sign.
        constexpr std::string_view symbols = "{}():;,=+-*";
        if (symbols.find(c) != std::string_view::npos) {
            token.kind = TokenKind::Symbol;
            token.text = source_.substr(at_, 1);
            ++at_;
            return true;
        }
        return false;
    }

private:
    void SkipBlanks() {
        while (at_ < source_.size()) {
            const char c = source_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++at_;
            } else if (c == '#') {
                // Stops at the line break and leaves it to the outer loop, which skips it as a
                // blank.
                while (at_ < source_.size() && source_[at_] != '\n') {
                    ++at_;
                }
            } else {
                break;
            }
        }
    }

    std::string_view source_;
    size_t at_ = 0;
};

// Looks one token ahead: current_ is the next token not yet consumed. A method that succeeds
// leaves current_ on the first token after its construct; one that fails leaves it anywhere, and
// the whole parse is given up.
class Parser {
public:
    explicit Parser(std::string_view source) : lexer_(source) {}

    // Accepts settings and variables in any order around exactly one dialog. Variables are
    // resolved while parsing, so one defined after the dialog cannot be used in it.
    std::optional<Layout> Script() {
        if (!Advance()) {
            return std::nullopt;
        }
        Layout layout;
        bool sawDialog = false;
        while (current_.kind != TokenKind::End) {
            if (IsWord("setting")) {
                if (!Setting(layout)) {
                    return std::nullopt;
                }
            } else if (IsWord("let")) {
                if (!Let()) {
                    return std::nullopt;
                }
            } else if (IsWord("dialog") && !sawDialog) {
                if (!Dialog(layout)) {
                    return std::nullopt;
                }
                sawDialog = true;
            } else {
                return std::nullopt;
            }
        }
        if (!sawDialog) {
            return std::nullopt;
        }
        return layout;
    }

private:
    // Overwrites current_, so kind and number must be read before the call. Text views taken from
    // it remain valid because they point into the script.
    bool Advance() { return lexer_.Next(current_); }

    bool IsWord(std::string_view word) const {
        return current_.kind == TokenKind::Word && current_.text == word;
    }
    bool IsSymbol(char symbol) const {
        return current_.kind == TokenKind::Symbol && current_.text[0] == symbol;
    }
    // Also fails when the symbol matches but the token after it is malformed.
    bool Expect(char symbol) { return IsSymbol(symbol) && Advance(); }

    bool Word(std::string_view& word) {
        if (current_.kind != TokenKind::Word) {
            return false;
        }
        word = current_.text;
        return Advance();
    }

    bool Boolean(bool& value) {
        if (IsWord("true")) {
            value = true;
        } else if (IsWord("false")) {
            value = false;
        } else {
            return false;
        }
        return Advance();
    }

    // setting NAME = true|false ;
    bool Setting(Layout& layout) {
        // A repeated setting is accepted and the last value counts.
        std::string_view name;
        bool value = false;
        if (!Advance() || !Word(name) || name != "use_mac_appearance" || !Expect('=') ||
            !Boolean(value) || !Expect(';')) {
            return false;
        }
        layout.useMacAppearance = value;
        return true;
    }

    // let NAME = EXPR ;
    bool Let() {
        std::string_view name;
        Expr value;
        // The name is stored only after its expression has been parsed, so let a = a + 1 fails on
        // an unknown word. A second definition of the same name is refused rather than replacing
        // the first.
        if (!Advance() || !Word(name) || IsReserved(name) ||
            variables_.contains(std::string(name)) || !Expect('=') || !Expression(value, 0) ||
            !Expect(';')) {
            return false;
        }
        variables_.emplace(std::string(name), std::move(value));
        return true;
    }

    // Covers the words that Factor would recognise before looking at variables, along with other
    // words of the language. Attribute names are not included, so let width = 40 is allowed.
    bool IsReserved(std::string_view name) const {
        return Find(namedNumbers, name) || Find(namedTexts, name) || Find(namedViews, name) ||
               Find(namedKinds, name) || Find(namedAligns, name) || name == "text_width" ||
               name == "max" || name == "char_width" || name == "true" || name == "false" ||
               name == "let" || name == "setting" || name == "dialog";
    }

    // Groups to the left by wrapping the result so far as the first operand: 20 - 5 - 3 becomes
    // (20 - 5) - 3 = 12. Products are gathered in Term first, so 2 + 3 * 4 is 14.
    bool Expression(Expr& out, int depth) {
        if (depth > maxNesting || !Term(out, depth + 1)) {
            return false;
        }
        while (IsSymbol('+') || IsSymbol('-')) {
            Expr combined;
            combined.op = IsSymbol('+') ? Expr::Op::Add : Expr::Op::Subtract;
            combined.operands.push_back(std::move(out));
            combined.operands.emplace_back();
            if (!Advance() || !Term(combined.operands.back(), depth + 1)) {
                return false;
            }
            out = std::move(combined);
        }
        return true;
    }

    bool Term(Expr& out, int depth) {
        if (!Factor(out, depth)) {
            return false;
        }
        while (IsSymbol('*')) {
            Expr combined;
            combined.op = Expr::Op::Multiply;
            combined.operands.push_back(std::move(out));
            combined.operands.emplace_back();
            if (!Advance() || !Factor(combined.operands.back(), depth)) {
                return false;
            }
            out = std::move(combined);
        }
        return true;
    }

    bool Factor(Expr& out, int depth) {
        // The budget is shared by all expressions of the script. Operators are not charged here,
        // but each needs one more factor, so their number is bounded as well.
        if (depth > maxNesting || --nodesLeft_ < 0) {
            return false;
        }
        if (current_.kind == TokenKind::Number) {
            out.op = Expr::Op::Number;
            out.number = current_.number;
            return Advance();
        }
        if (IsSymbol('(')) {
            // Each pair of parentheses raises the depth by two, once here and once in Expression.
            // The innermost factor of 15 nested pairs is at depth 31; a sixteenth would reach 33
            // and fail.
            return Advance() && Expression(out, depth + 1) && Expect(')');
        }
        std::string_view word;
        // Moves past the word at once, so the branches below already look at the token after it
        // and the simple ones return without another Advance.
        if (!Word(word)) {
            return false;
        }
        if (word == "char_width") {
            out.op = Expr::Op::MaxCharWidth;
            return true;
        }
        if (word == "text_width") {
            std::string text;
            if (!Expect('(') || !TextValue(text) || !Expect(')')) {
                return false;
            }
            out.op = Expr::Op::TextWidth;
            out.text = std::move(text);
            return true;
        }
        if (word == "max") {
            out.op = Expr::Op::Max;
            if (!Expect('(')) {
                return false;
            }
            // Parses at least one operand, which Evaluate relies on. Both max() and a trailing
            // comma fail because Expression finds no factor.
            do {
                out.operands.emplace_back();
                if (!Expression(out.operands.back(), depth + 1)) {
                    return false;
                }
            } while (IsSymbol(',') && Advance());
            return Expect(')');
        }
        if (const auto* named = Find(namedNumbers, word)) {
            out.op = Expr::Op::Number;
            out.number = named->value;
            return true;
        }
        const auto variable = variables_.find(std::string(word));
        if (variable == variables_.end()) {
            return false;
        }
        // Charges the whole copy before making it. With a = 1, b = a + a has 3 nodes and c = b + b
        // has 7, so the cost of each further step roughly doubles and soon uses up the budget.
        nodesLeft_ -= CountNodes(variable->second);
        if (nodesLeft_ < 0) {
            return false;
        }
        out = variable->second;
        return true;
    }

    // A quoted text or a named text constant.
    bool TextValue(std::string& out) {
        if (current_.kind == TokenKind::Text) {
            out = std::string(current_.text);
            return Advance();
        }
        if (current_.kind == TokenKind::Word) {
            if (const auto* named = Find(namedTexts, current_.text)) {
                out = std::string(named->value);
                return Advance();
            }
        }
        return false;
    }

    bool AlignValue(Align& out) {
        if (current_.kind != TokenKind::Word) {
            return false;
        }
        const auto* named = Find(namedAligns, current_.text);
        if (named == nullptr) {
            return false;
        }
        out = named->value;
        return Advance();
    }

    bool ViewValue(std::optional<int32_t>& out) {
        if (current_.kind == TokenKind::Number) {
            out = current_.number;
        } else if (current_.kind == TokenKind::Code) {
            // A four-character code names the item by the low 16 bits of its 32-bit value.
            const auto byte = [&](size_t index) {
                return uint32_t(static_cast<unsigned char>(current_.text[index]));
            };
            // Only the last two characters count: 'abOK' gives 0x4F followed by 0x4B, which is
            // 0x4F4B = 20299. Codes that differ only in their first two characters therefore name
            // the same id, which ArrangeLayout refuses within one layout.
            out = int32_t(((byte(2) << 8) | byte(3)) & 0xFFFFu);
        } else if (current_.kind == TokenKind::Word && Find(namedViews, current_.text)) {
            out = Find(namedViews, current_.text)->value;
        } else {
            return false;
        }
        return Advance();
    }

    // Takes a literal only; a sum or a variable is not accepted for slots, ids and window groups.
    bool NumberValue(std::optional<int32_t>& out) {
        if (current_.kind != TokenKind::Number) {
            return false;
        }
        out = current_.number;
        return Advance();
    }

    // Keeps the expression as a tree, since text and character widths are known only once
    // ArrangeLayout has a TextMeasure.
    bool ExprValue(std::optional<Expr>& out) {
        out.emplace();
        return Expression(*out, 0);
    }

    // One "name: value" pair. A name may appear once per node.
    bool Attribute(Node& node, std::vector<std::string_view>& seen) {
        std::string_view name;
        if (!Word(name) || !Expect(':')) {
            return false;
        }
        // Done before the check for duplicates, so writing both spellings on one node is refused
        // as a repetition.
        if (name == "horziontal") {
            name = "horizontal"; // a spelling that older layouts carry
        }
        for (std::string_view earlier : seen) {
            if (earlier == name) {
                return false;
            }
        }
        seen.push_back(name);
        enum class Takes : uint8_t { Every, Groups, Items };
        // The readers capture nothing and so convert to plain function pointers, which lets the
        // table be constexpr. A new attribute needs just one more row here.
        struct Rule {
            std::string_view name;
            Takes takes;
            bool (*read)(Parser&, Node&);
        };
        static constexpr Rule rules[] = {
            {"horizontal", Takes::Every,
             [](Parser& p, Node& n) { return p.AlignValue(n.horizontal); }},
            {"vertical", Takes::Every, [](Parser& p, Node& n) { return p.AlignValue(n.vertical); }},
            {"child_horizontal", Takes::Groups,
             [](Parser& p, Node& n) { return p.AlignValue(n.childHorizontal); }},
            {"child_vertical", Takes::Groups,
             [](Parser& p, Node& n) { return p.AlignValue(n.childVertical); }},
            {"spacing", Takes::Groups, [](Parser& p, Node& n) { return p.ExprValue(n.spacing); }},
            {"window_group", Takes::Groups,
             [](Parser& p, Node& n) { return p.NumberValue(n.windowGroup); }},
            {"reversed", Takes::Groups, [](Parser& p, Node& n) { return p.Boolean(n.reversed); }},
            {"slot", Takes::Items, [](Parser& p, Node& n) { return p.NumberValue(n.slot); }},
            {"view", Takes::Items, [](Parser& p, Node& n) { return p.ViewValue(n.view); }},
            {"id", Takes::Items, [](Parser& p, Node& n) { return p.NumberValue(n.resourceId); }},
            {"width", Takes::Items, [](Parser& p, Node& n) { return p.ExprValue(n.width); }},
            {"height", Takes::Items, [](Parser& p, Node& n) { return p.ExprValue(n.height); }},
            {"name", Takes::Items, [](Parser& p, Node& n) { return p.TextValue(n.name); }},
            {"class", Takes::Items, [](Parser& p, Node& n) { return p.TextValue(n.className); }},
            {"tab_stop", Takes::Items, [](Parser& p, Node& n) { return p.Boolean(n.tabStop); }},
            {"default", Takes::Items,
             [](Parser& p, Node& n) { return p.Boolean(n.defaultButton); }},
            {"starts_group", Takes::Items,
             [](Parser& p, Node& n) { return p.Boolean(n.startsGroup); }},
        };
        // Decides which rules apply: a slot on a row or spacing on a button fails the parse, as
        // does an unknown name.
        const Takes here = IsGroup(node.kind) ? Takes::Groups : Takes::Items;
        for (const Rule& rule : rules) {
            if (rule.name == name) {
                return (rule.takes == Takes::Every || rule.takes == here) && rule.read(*this, node);
            }
        }
        return false;
    }

    // KIND attributes ( "{" elements "}" | ";" )
    bool Element(Node& node, int depth) {
        if (depth > maxNesting || current_.kind != TokenKind::Word) {
            return false;
        }
        const auto* kind = Find(namedKinds, current_.text);
        if (kind == nullptr || !Advance()) {
            return false;
        }
        // Must be set before the attributes are read, because Attribute checks it to see which
        // names are allowed.
        node.kind = kind->value;
        std::vector<std::string_view> seen;
        // Attributes need no separator. An expression ends at the first token that cannot continue
        // it, so in width: 40 name: "x" the word name begins the next pair.
        while (current_.kind == TokenKind::Word) {
            if (!Attribute(node, seen)) {
                return false;
            }
        }
        if (!IsGroup(node.kind)) {
            return Expect(';');
        }
        return Children(node.children, depth + 1);
    }

    bool Children(std::vector<Node>& children, int depth) {
        if (!Expect('{')) {
            return false;
        }
        while (!IsSymbol('}')) {
            if (current_.kind == TokenKind::End) {
                return false; // an unbalanced group
            }
            // Elements are parsed in place. The reference from back() stays valid because Element
            // adds only to the new node's own children, never to this vector.
            children.emplace_back();
            if (!Element(children.back(), depth)) {
                return false;
            }
        }
        return Advance();
    }

    // dialog name: TEXT [standard_about_box: BOOL] { elements }
    bool Dialog(Layout& layout) {
        if (!Advance()) {
            return false;
        }
        // These two flags refuse a repeated attribute, as the list of seen names does for nodes.
        bool named = false;
        bool marked = false;
        while (current_.kind == TokenKind::Word) {
            std::string_view name;
            if (!Word(name) || !Expect(':')) {
                return false;
            }
            if (name == "name" && !named) {
                named = true;
                if (!TextValue(layout.title)) {
                    return false;
                }
            } else if (name == "standard_about_box" && !marked) {
                marked = true;
                if (!Boolean(layout.standardAboutBox)) {
                    return false;
                }
            } else {
                return false;
            }
        }
        // A nested group may be empty, but the dialog itself needs at least one element.
        return Children(layout.children, 1) && !layout.children.empty();
    }

    Lexer lexer_;
    Token current_;
    std::map<std::string, Expr, std::less<>> variables_;
    // Never refilled, so it limits the script as a whole rather than a single expression.
    int32_t nodesLeft_ = expressionNodeBudget;
};

} // namespace

// The one test for what is a group: it selects the permitted attributes, braces or a semicolon in
// the script, and the way a node is measured and placed.
bool IsGroup(NodeKind kind) {
    return kind == NodeKind::Row || kind == NodeKind::Column || kind == NodeKind::Offscreen;
}

// Cuts at the first equals sign after the marker, so "$$$/x=a=b" shows a=b. A text without the
// marker or without an equals sign is returned whole. The result points into the argument's
// storage and must not outlive it.
std::string_view ShownText(std::string_view stored) {
    if (stored.substr(0, 4) == "$$$/") {
        const size_t equals = stored.find('=');
        if (equals != std::string_view::npos) {
            return stored.substr(equals + 1);
        }
    }
    return stored;
}

std::optional<Layout> ParseLayoutScript(std::string_view script) {
    return Parser(script).Script();
}

std::optional<Layout> ParseLayoutResource(const uint8_t* data, size_t size) {
    // The size is tested before the two leading bytes are read. They are not part of the script
    // and are skipped below; a resource of just these two bytes is an empty script, which fails
    // for want of a dialog.
    if (data == nullptr || size < 2 || data[0] != 0xFD || data[1] != 0xFF) {
        return std::nullopt;
    }
    return ParseLayoutScript(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
}

} // namespace layout
