#pragma once
// A Mapsforge render theme read from its XML: rules (e, k, v, closed,
// zoom-min, zoom-max) and the instructions line, area, caption and circle, with
// the widths and sizes a zoom level gives them as the Mapsforge renderer
// scales them; a style menu shows what its default layer shows, as apps show
// it. Other elements of the theme (symbols, path texts, patterns) are passed over.

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QByteArray;

namespace vellaro::mapview {

// A theme that cannot be read; the message says why in Korean.
struct ThemeError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

enum class Cap { Butt, Round, Square };
enum class TextPosition {
    Center,
    Below,
    Above,
    Left,
    Right,
    BelowLeft,
    BelowRight,
    AboveLeft,
    AboveRight
};
enum class FontFamily { Default, SansSerif, Serif, Monospace };

struct LineStyle
{
    QColor stroke = Qt::black;
    float width = 0; // before the zoom's scale
    std::vector<float> dashes; // pixels, not scaled
    Cap cap = Cap::Round;
    bool scaled = true; // scale="none" keeps the width
};

struct AreaStyle
{
    QColor fill = Qt::transparent;
    QColor stroke = Qt::transparent;
    float stroke_width = 0;
};

struct CaptionStyle
{
    std::string key; // "name", "ref", "addr:housenumber", "ele"
    QColor fill = Qt::black;
    QColor stroke = Qt::black;
    float stroke_width = 0;
    float font_size = 0;
    FontFamily family = FontFamily::Default;
    bool bold = false, italic = false;
    float dy = 0;
    int priority = 0;
    TextPosition position = TextPosition::Center;
    bool always = false; // display="always": never collides
    bool never = false; // display="never"
};

struct CircleStyle
{
    float radius = 0;
    bool scale_radius = false;
    QColor fill = Qt::transparent;
    QColor stroke = Qt::transparent;
    float stroke_width = 0;
};

struct Instruction
{
    enum class Kind { Line, Area, Caption, Circle } kind = Kind::Line;
    int level = 0; // drawing order among the shapes of one layer
    LineStyle line;
    AreaStyle area;
    CaptionStyle caption;
    CircleStyle circle;
};

// A tag as "key=value".
using Tags = std::vector<std::string_view>;

class RenderTheme
{
public:
    // Reads theme XML; throws ThemeError.
    static RenderTheme from_xml(const QByteArray &xml);
    // The Mapsforge default theme (LGPL-3, carried with this library).
    static const RenderTheme &mapsforge_default();
    // The program's parcel theme (runtime/theme/vellaro-theme.xml) when the
    // program was built with it, otherwise null.
    static const RenderTheme *shipped();

    QColor background() const { return background_; }
    QColor background_outside() const { return background_outside_; }
    // Factor the Mapsforge renderer multiplies stroke widths with at `zoom`.
    float stroke_scale(int zoom) const;
    float text_scale() const { return base_text_size_; }

    // The instructions for a point or a way with these tags at `zoom`, in the
    // theme's order.
    std::vector<const Instruction *> match_node(const Tags &tags, int zoom) const;
    std::vector<const Instruction *> match_way(const Tags &tags, bool closed, int zoom) const;

    struct Rule;
    RenderTheme();
    ~RenderTheme();
    RenderTheme(RenderTheme &&) noexcept;
    RenderTheme &operator=(RenderTheme &&) noexcept;

private:
    std::vector<std::unique_ptr<Rule>> rules_;
    std::vector<std::unique_ptr<Instruction>> instructions_;
    QColor background_ {0xf8, 0xf8, 0xf8};
    QColor background_outside_ {0xdd, 0xdd, 0xdd};
    float base_stroke_width_ = 1, base_text_size_ = 1;
};

} // namespace vellaro::mapview
