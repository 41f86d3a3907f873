// Reading a Mapsforge render theme and matching its rules against tags.

#include "RenderTheme.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace vellaro::mapview {

namespace {

// Any is what a rule gets when its attribute is missing or has another value; it switches that
// test off.
enum class Element { Node, Way, Any };
enum class Closed { Yes, No, Any };

// Parts are trimmed and empty ones kept: "a | b" gives "a" and "b", while a missing attribute
// gives a list of one empty string, not an empty list.
std::vector<std::string> split_list(const QString &text)
{
    std::vector<std::string> out;
    for (const QString &part : text.split(u'|'))
        out.push_back(part.trimmed().toStdString());
    return out;
}

bool contains(const std::vector<std::string> &list, std::string_view s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Cuts at the first '=', so "name=a=b" gives "name" and "a=b". Without '=' the whole text is the
// key and the value is empty. Both views point into the caller's text and must not outlive it.
std::pair<std::string_view, std::string_view> split_tag(std::string_view tag)
{
    const auto eq = tag.find('=');
    if (eq == std::string_view::npos)
        return {tag, {}};
    return {tag.substr(0, eq), tag.substr(eq + 1)};
}

// A colour that cannot be read stops the loading of the whole theme; no default is put in its
// place.
QColor parse_color(const QString &text)
{
    // "#RRGGBB" or "#AARRGGBB", both as Qt reads them.
    const QColor c = QColor::fromString(text.trimmed());
    if (!c.isValid())
        throw ThemeError("테마의 색 '" + text.toStdString() + "'을(를) 읽을 수 없습니다");
    return c;
}

// Strict on purpose of its callers: an empty text fails like any other that is not a number, so an
// attribute that is present but blank throws.
float parse_float(const QString &text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (!ok)
        throw ThemeError("테마의 수 '" + text.toStdString() + "'을(를) 읽을 수 없습니다");
    return v;
}

// "10, 5" gives {10, 5}. An empty attribute throws, because splitting it still leaves one empty
// part for parse_float.
std::vector<float> parse_dashes(const QString &text)
{
    std::vector<float> out;
    for (const QString &part : text.split(u','))
        out.push_back(parse_float(part));
    return out;
}

// Other or missing values fall back to Round, which is also the default in LineStyle.
Cap parse_cap(const QString &v)
{
    if (v == u"butt")
        return Cap::Butt;
    if (v == u"square")
        return Cap::Square;
    return Cap::Round;
}

TextPosition parse_position(const QString &v)
{
    static const std::pair<const char16_t *, TextPosition> table[] = {
        {u"center", TextPosition::Center},
        {u"below", TextPosition::Below},
        {u"above", TextPosition::Above},
        {u"left", TextPosition::Left},
        {u"right", TextPosition::Right},
        {u"below_left", TextPosition::BelowLeft},
        {u"below_right", TextPosition::BelowRight},
        {u"above_left", TextPosition::AboveLeft},
        {u"above_right", TextPosition::AboveRight},
    };
    for (const auto &[name, pos] : table) {
        if (v == QStringView(name))
            return pos;
    }
    // An unknown or missing position is not an error; the label is centred on its point.
    return TextPosition::Center;
}

FontFamily parse_family(const QString &v)
{
    if (v == u"serif")
        return FontFamily::Serif;
    if (v == u"sans_serif")
        return FontFamily::SansSerif;
    if (v == u"monospace")
        return FontFamily::Monospace;
    // Default is not a font of its own: caption_font draws it with the sans-serif list.
    return FontFamily::Default;
}

// Attributes that are absent leave the defaults of LineStyle in place, so the caller must pass a
// fresh style.
void read_line(const QXmlStreamAttributes &a, LineStyle &s)
{
    if (a.hasAttribute("stroke"))
        s.stroke = parse_color(a.value("stroke").toString());
    if (a.hasAttribute("stroke-width"))
        s.width = parse_float(a.value("stroke-width").toString());
    if (a.hasAttribute("stroke-dasharray"))
        s.dashes = parse_dashes(a.value("stroke-dasharray").toString());
    if (a.hasAttribute("stroke-linecap"))
        s.cap = parse_cap(a.value("stroke-linecap").toString());
    // A missing scale reads as empty text and so keeps the scaling on; "none" alone turns it off.
    s.scaled = a.value("scale") != u"none";
}

// fill, stroke and stroke-width, where the element gives them.
void read_paint(const QXmlStreamAttributes &a, QColor &fill, QColor &stroke, float &stroke_width)
{
    if (a.hasAttribute("fill"))
        fill = parse_color(a.value("fill").toString());
    if (a.hasAttribute("stroke"))
        stroke = parse_color(a.value("stroke").toString());
    if (a.hasAttribute("stroke-width"))
        stroke_width = parse_float(a.value("stroke-width").toString());
}

void read_area(const QXmlStreamAttributes &a, AreaStyle &s)
{
    read_paint(a, s.fill, s.stroke, s.stroke_width);
}

// k is the one attribute a caption must have, since text_for picks the label's text by it.
void read_caption(const QXmlStreamAttributes &a, CaptionStyle &s)
{
    s.key = a.value("k").toString().toStdString();
    if (s.key.empty())
        throw ThemeError("테마의 caption에 k가 없습니다");
    read_paint(a, s.fill, s.stroke, s.stroke_width);
    if (a.hasAttribute("font-size"))
        s.font_size = parse_float(a.value("font-size").toString());
    if (a.hasAttribute("dy"))
        s.dy = parse_float(a.value("dy").toString());
    // Unlike the sizes, a priority that is not a whole number becomes 0 without an error.
    if (a.hasAttribute("priority"))
        s.priority = a.value("priority").toInt();
    s.family = parse_family(a.value("font-family").toString());
    const QString style = a.value("font-style").toString();
    // Searching inside the text lets "bold_italic" set both flags.
    s.bold = style.contains(u"bold");
    s.italic = style.contains(u"italic");
    s.position = parse_position(a.value("position").toString());
    s.always = a.value("display") == u"always";
    s.never = a.value("display") == u"never";
}

void read_circle(const QXmlStreamAttributes &a, CircleStyle &s)
{
    // The radius is read without asking whether it is there, so a circle lacking one throws
    // through parse_float.
    s.radius = parse_float(a.value("radius").toString());
    s.scale_radius = a.value("scale-radius") == u"true";
    read_paint(a, s.fill, s.stroke, s.stroke_width);
}

} // namespace

// One node of the rule tree. The children are owned here, but the instructions belong to
// RenderTheme::instructions_ and must live as long as the rule.
struct RenderTheme::Rule
{
    Element element = Element::Any;
    Closed closed = Closed::Any;
    int zoom_min = 0, zoom_max = 127;
    std::vector<std::string> keys, values;
    bool any_key = false, any_value = false;
    bool negative = false; // "~" among the values: matches when none of the keys is there too
    bool exclusive = false; // "-" among the values
    std::vector<const Instruction *> instructions;
    std::vector<std::unique_ptr<Rule>> children;

    bool attributes_match(const Tags &tags) const;
    void match(Element e, const Tags &tags, bool closed_way, int zoom,
               std::vector<const Instruction *> &out) const;
};

// Three ways of matching. With "~" or "-" the first tag having both a listed key and a listed
// value decides; otherwise keys and values are checked on their own across the tags.
bool RenderTheme::Rule::attributes_match(const Tags &tags) const
{
    if (negative || exclusive) {
        bool key_present = false;
        for (std::string_view t : tags) {
            const auto [k, v] = split_tag(t);
            if (contains(keys, k)) {
                key_present = true;
                if (contains(values, v))
                    return !exclusive;
            }
        }
        // No listed pair was found. For k="building" v="~|yes", building=yes has already matched,
        // building=house fails here because the key is present, and tags without building match.
        // With "-" in place of "~", building=yes is refused and the other two match.
        return negative ? !key_present : true;
    }
    // "*" sets its half to true beforehand, so a rule with "*" for both k and v matches even an
    // object without tags.
    bool key_ok = any_key, value_ok = any_value;
    for (std::string_view t : tags) {
        const auto [k, v] = split_tag(t);
        // The key and the value may come from different tags: k="a" v="x" matches the pair a=y,
        // b=x.
        key_ok = key_ok || contains(keys, k);
        value_ok = value_ok || contains(values, v);
    }
    return key_ok && value_ok;
}

// Appends to out and never clears it, so one list gathers the results of the whole tree. A rule
// that fails any test cuts off its children too; they can only narrow what the parent lets
// through.
void RenderTheme::Rule::match(Element e, const Tags &tags, bool closed_way, int zoom,
                              std::vector<const Instruction *> &out) const
{
    if (element != Element::Any && element != e)
        return;
    if (zoom < zoom_min || zoom > zoom_max)
        return;
    // The closed test concerns ways alone; a point passes a rule with closed="yes".
    if (e == Element::Way && closed != Closed::Any && (closed == Closed::Yes) != closed_way)
        return;
    if (!attributes_match(tags))
        return;
    // A rule's own instructions come before those of its children, whatever their order in the
    // XML. Drawing order does not rest on this, since shapes carry a level.
    out.insert(out.end(), instructions.begin(), instructions.end());
    for (const auto &c : children)
        c->match(e, tags, closed_way, zoom, out);
}

// These are defaulted here and not in the header because destroying the rules needs the complete
// Rule type.
RenderTheme::RenderTheme() = default;
RenderTheme::~RenderTheme() = default;
// Moving a theme hands over the unique_ptrs without moving what they point to, so the Instruction
// pointers held by rules stay valid.
RenderTheme::RenderTheme(RenderTheme &&) noexcept = default;
RenderTheme &RenderTheme::operator=(RenderTheme &&) noexcept = default;

namespace {

// Fills in the tests of a rule only; from_xml adds instructions and children as it meets them.
std::unique_ptr<RenderTheme::Rule> read_rule(const QXmlStreamAttributes &a)
{
    auto r = std::make_unique<RenderTheme::Rule>();
    const QString e = a.value("e").toString();
    r->element = e == u"node" ? Element::Node : e == u"way" ? Element::Way : Element::Any;
    const QString c = a.value("closed").toString();
    r->closed = c == u"yes" ? Closed::Yes : c == u"no" ? Closed::No : Closed::Any;
    if (a.hasAttribute("zoom-min"))
        r->zoom_min = a.value("zoom-min").toInt();
    if (a.hasAttribute("zoom-max"))
        r->zoom_max = a.value("zoom-max").toInt();
    r->keys = split_list(a.value("k").toString());
    r->values = split_list(a.value("v").toString());
    r->any_key = contains(r->keys, "*");
    r->any_value = contains(r->values, "*");
    // Takes the marker out of the list so that attributes_match compares real values alone. v="~"
    // by itself leaves an empty list: the rule then matches just the objects lacking its keys.
    const auto drop = [&](const char *marker) {
        const auto it = std::find(r->values.begin(), r->values.end(), marker);
        if (it == r->values.end())
            return false;
        r->values.erase(it);
        return true;
    };
    r->negative = drop("~");
    // "~" wins over "-"; when both are given, "-" stays in the list as an ordinary value.
    r->exclusive = !r->negative && drop("-");
    return r;
}

// The categories a theme's style menu shows as apps show it: those of its
// default layer and of that layer's enabled overlays. Reads the menu element
// whole.
std::set<std::string> default_categories(QXmlStreamReader &in)
{
    // Must be read before the first readNext, which replaces the reader's current attributes.
    const QString default_layer = in.attributes().value("defaultvalue").toString();
    struct Layer
    {
        bool enabled = false;
        std::vector<std::string> cats, overlays;
    };
    std::map<QString, Layer> layers;
    // Points into the map while more layers are added; std::map keeps its elements in place, which
    // a vector would not.
    Layer *current = nullptr;
    // An XML error also makes atEnd true. The loop then ends quietly and from_xml reports the
    // error after its own loop.
    while (!in.atEnd()) {
        const auto token = in.readNext();
        if (token == QXmlStreamReader::EndElement && in.name() == u"stylemenu")
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = in.attributes();
        const std::string id = a.value("id").toString().toStdString();
        if (in.name() == u"layer") {
            // Later cat and overlay elements are credited to this layer until another one starts.
            // An id seen twice continues the same entry.
            current = &layers[a.value("id").toString()];
            current->enabled = a.value("enabled") == u"true";
        } else if (current && in.name() == u"cat") {
            current->cats.push_back(id);
        } else if (current && in.name() == u"overlay") {
            current->overlays.push_back(id);
        }
    }
    std::set<std::string> out;
    const auto base = layers.find(default_layer);
    // With no such layer the set is empty, yet from_xml still has a menu to obey: every element
    // with a cat attribute is then left out.
    if (base == layers.end())
        return out;
    out.insert(base->second.cats.begin(), base->second.cats.end());
    // Overlays are followed one step deep and must be enabled themselves; the default layer counts
    // even if it is not marked enabled.
    for (const std::string &o : base->second.overlays) {
        const auto overlay = layers.find(QString::fromStdString(o));
        if (overlay != layers.end() && overlay->second.enabled)
            out.insert(overlay->second.cats.begin(), overlay->second.cats.end());
    }
    return out;
}

} // namespace

// One pass over the XML, with open as the stack of enclosing rules. Rules and instructions sit
// behind unique_ptrs, so the raw pointers kept in open and in the rules survive the growth of the
// vectors.
RenderTheme RenderTheme::from_xml(const QByteArray &xml)
{
    RenderTheme theme;
    QXmlStreamReader in(xml);
    std::vector<Rule *> open; // the rules the reader is inside
    int level = 0;
    std::optional<std::set<std::string>> shown; // the style menu's categories
    // Creates an instruction, attaches it to the innermost open rule and returns it for the caller
    // to fill in.
    const auto instruction = [&](Instruction::Kind kind, bool leveled) -> Instruction & {
        if (open.empty())
            throw ThemeError("테마의 그리기 지시가 rule 밖에 있습니다");
        auto &ins = theme.instructions_.emplace_back(std::make_unique<Instruction>());
        ins->kind = kind;
        // Shapes are numbered in the order of the XML, across all rules: line, caption, area,
        // circle get levels 0, none, 1, 2. Captions keep 0, as labels are not sorted among shapes.
        if (leveled)
            ins->level = level++;
        open.back()->instructions.push_back(ins.get());
        return *ins;
    };
    while (!in.atEnd()) {
        const auto token = in.readNext();
        // Pops match pushes because a skipped rule never gets here: skipCurrentElement consumes
        // its end tag as well.
        if (token == QXmlStreamReader::EndElement && in.name() == u"rule") {
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = in.name();
        const QXmlStreamAttributes a = in.attributes();
        if (name == u"stylemenu") {
            // Filtering begins only now, so a menu has to stand before the rules it governs.
            shown = default_categories(in);
            continue;
        }
        // What the style menu leaves out is not drawn (no menu: everything is).
        if (shown && a.hasAttribute("cat")
            && !shown->count(a.value("cat").toString().toStdString())) {
            // A rule left out takes its whole subtree along, and the shapes in it use up no
            // levels.
            in.skipCurrentElement();
            continue;
        }
        if (name == u"rendertheme") {
            if (a.hasAttribute("map-background"))
                theme.background_ = parse_color(a.value("map-background").toString());
            if (a.hasAttribute("map-background-outside"))
                theme.background_outside_
                    = parse_color(a.value("map-background-outside").toString());
            if (a.hasAttribute("base-stroke-width"))
                theme.base_stroke_width_ = parse_float(a.value("base-stroke-width").toString());
            if (a.hasAttribute("base-text-size"))
                theme.base_text_size_ = parse_float(a.value("base-text-size").toString());
        } else if (name == u"rule") {
            auto rule = read_rule(a);
            // The raw pointer has to be taken before the move empties rule.
            Rule *raw = rule.get();
            (open.empty() ? theme.rules_ : open.back()->children).push_back(std::move(rule));
            open.push_back(raw);
        } else if (name == u"line") {
            read_line(a, instruction(Instruction::Kind::Line, true).line);
        } else if (name == u"area") {
            read_area(a, instruction(Instruction::Kind::Area, true).area);
        } else if (name == u"circle") {
            read_circle(a, instruction(Instruction::Kind::Circle, true).circle);
        } else if (name == u"caption") {
            read_caption(a, instruction(Instruction::Kind::Caption, false).caption);
        } else if (name == u"hillshading") {
            // Not drawn, but it takes up a level like a shape does.
            ++level;
        }
    }
    // Malformed XML ends the loop early, so without this check a half-read theme would be
    // returned.
    if (in.hasError())
        throw ThemeError("테마 XML을 읽을 수 없습니다 (" + std::to_string(in.lineNumber())
                         + "번째 줄: " + in.errorString().toStdString() + ")");
    return theme;
}

// Read once, on the first call; the language makes that safe among threads. If reading throws, the
// next call tries again. The theme then lives to the program's end, and so do pointers to its
// instructions.
const RenderTheme &RenderTheme::mapsforge_default()
{
    static const RenderTheme theme = [] {
        QFile f(QStringLiteral(":/mapview/themes/mapsforge-default.xml"));
        if (!f.open(QIODevice::ReadOnly))
            throw ThemeError("기본 테마를 찾을 수 없습니다 (프로그램이 온전하지 않습니다)");
        return from_xml(f.readAll());
    }();
    return theme;
}

// The absence of the theme is remembered as well, so the file is not looked for twice. A theme
// that is there but cannot be read throws ThemeError and does not give null.
const RenderTheme *RenderTheme::shipped()
{
    static const std::optional<RenderTheme> theme = []() -> std::optional<RenderTheme> {
        QFile f(QStringLiteral(":/mapview/vellaro-theme.xml"));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return from_xml(f.readAll());
    }();
    return theme ? &*theme : nullptr;
}

// Grows by half with each zoom above 12: with a base width of 1, zoom 12 and below give 1, zoom 13
// gives 1.5 and zoom 14 gives 2.25.
float RenderTheme::stroke_scale(int zoom) const
{
    return static_cast<float>(std::pow(1.5, std::max(zoom - 12, 0))) * base_stroke_width_;
}

// The false stands for closed and has no effect, as Rule::match looks at it for ways alone. The
// pointers returned belong to the theme and are good as long as it lives.
std::vector<const Instruction *> RenderTheme::match_node(const Tags &tags, int zoom) const
{
    std::vector<const Instruction *> out;
    for (const auto &r : rules_)
        r->match(Element::Node, tags, false, zoom, out);
    return out;
}

std::vector<const Instruction *> RenderTheme::match_way(const Tags &tags, bool closed,
                                                        int zoom) const
{
    std::vector<const Instruction *> out;
    for (const auto &r : rules_)
        r->match(Element::Way, tags, closed, zoom, out);
    return out;
}

} // namespace vellaro::mapview
