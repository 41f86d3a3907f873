// The tag-mapping file of one run, and the rules read from its text.

#include "TagMapping.h"

#include "Cadastre.h"
#include "IoFailure.h"
#include "TextFile.h"
#include "UnfinishedFiles.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <QDir>
#include <QTemporaryFile>

#include <cerrno>
#include <exception>
#include <system_error>

namespace vellaro {

std::string tag_mapping_content(const std::string &line_k, const std::string &line_v,
                                const std::string &point_k, const std::string &point_v,
                                MapZooms zooms)
{
    const std::string lz = "\" zoom-appear=\"" + std::to_string(zooms.outlines) + "\"/>\n";
    const std::string pz = "\" zoom-appear=\"" + std::to_string(zooms.labels) + "\"/>\n";
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<tag-mapping default-zoom-appear=\"" + std::to_string(zooms.outlines) + "\">\n";
    s += "    <ways>\n";
    s += "        <osm-tag key=\"" + line_k + "\" value=\"" + line_v + lz;
    s += "        <osm-tag key=\"highway\" value=\"residential" + lz;
    s += "        <osm-tag key=\"barrier\" value=\"fence" + lz;
    s += "        <osm-tag key=\"boundary\" value=\"administrative" + lz;
    s += "    </ways>\n";
    s += "    <pois>\n";
    s += "        <osm-tag key=\"" + point_k + "\" value=\"" + point_v + pz;
    s += "        <osm-tag key=\"name\" value=\"*" + pz;
    if (carries_land_category({point_k, point_v})) {
        for (const std::string &code : land_category_codes())
            s.append("        <osm-tag key=\"")
                .append(kLandCategoryKey)
                .append("\" value=\"")
                .append(code)
                .append(pz);
    }
    s += "    </pois>\n";
    s += "</tag-mapping>\n";
    return s;
}

namespace {

// "⚙️ 매핑 생성 완료 (Line: 13+, Point: 16+)" for `zooms`.
std::string mapping_done_line(MapZooms zooms)
{
    return "⚙️ 매핑 생성 완료 (Line: " + std::to_string(zooms.outlines)
        + "+, Point: " + std::to_string(zooms.labels) + "+)";
}

} // namespace

RunMapping::RunMapping(std::string content)
    : content_(std::move(content))
{
    // Created under a name no other file has; written by the one convention.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vellaro-tag-mapping-XXXXXX.xml"));
    file.setAutoRemove(false);
    if (!file.open())
        throw std::system_error(EIO, std::generic_category(),
                                "임시 태그 매핑 파일을 만들 수 없습니다: "
                                    + file.errorString().toStdString());
    file_ = path_from_utf8(file.fileName().toStdString());
    file.close();
    // Never finished: it goes with this object, or with the program should
    // that end first (the window closed during a run).
    temporary_ = std::make_unique<UnfinishedFiles>(std::vector<fs::path> {file_}, nullptr);
    write_text_file(file_, content_);
}

RunMapping::~RunMapping() = default;

std::optional<fs::path> generate_mapping(const fs::path &mapping_file, const std::string &line_k,
                                         const std::string &line_v, const std::string &point_k,
                                         const std::string &point_v, const LogFn &log,
                                         MapZooms zooms, MappingNeed need)
{
    return generate_mapping(mapping_file,
                            tag_mapping_content(line_k, line_v, point_k, point_v, zooms), zooms,
                            log, need);
}

std::optional<fs::path> generate_mapping(const fs::path &mapping_file, const std::string &content,
                                         MapZooms zooms, const LogFn &log, MappingNeed need)
{
    try {
        write_text_file(mapping_file, content);
        log(mapping_done_line(zooms), LogTag::Info);
        return mapping_file;
    } catch (const std::system_error &e) {
        if (need == MappingNeed::Optional) {
            log("⚠️ 매핑 파일('" + path_to_utf8(mapping_file) + "')을 쓸 수 없습니다: "
                    + io_cause(e.code()) + ". 내장 엔진은 이 파일 없이 지도를 만들므로 계속합니다.",
                LogTag::Warn);
            return std::nullopt;
        }
        log(std::string("❌ 설정 생성 실패: ") + e.what(), LogTag::Error);
    } catch (const std::exception &e) {
        log(std::string("❌ 설정 생성 실패: ") + e.what(), LogTag::Error);
    } catch (...) {
        log("❌ 설정 생성 실패: unknown error", LogTag::Error);
    }
    return std::nullopt;
}

namespace {

[[noreturn]] void mapping_fail(const std::string &source, const std::string &why)
{
    throw mapwriter::MapWriteError("태그 매핑 파일을 읽을 수 없습니다 (" + source + "): " + why);
}

int zoom_attribute(const QXmlStreamAttributes &a, const char *name, int fallback)
{
    if (!a.hasAttribute(QLatin1String(name)))
        return fallback;
    bool ok = false;
    const int z = a.value(QLatin1String(name)).toInt(&ok);
    return ok ? z : fallback;
}

mapwriter::TagRules parse_tag_rules(QXmlStreamReader &xml, const std::string &source)
{
    mapwriter::TagRules rules;
    int default_zoom = 127;
    std::vector<mapwriter::TagRule> *section = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && (xml.name() == u"ways" || xml.name() == u"pois"))
            section = nullptr;
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"tag-mapping") {
            default_zoom = zoom_attribute(a, "default-zoom-appear", default_zoom);
        } else if (xml.name() == u"ways") {
            section = &rules.ways;
        } else if (xml.name() == u"pois") {
            section = &rules.pois;
        } else if (xml.name() == u"osm-tag" && section) {
            if (a.value(QLatin1String("enabled")) == u"false")
                continue;
            mapwriter::TagRule rule {a.value(QLatin1String("key")).toString().toStdString(),
                                     a.value(QLatin1String("value")).toString().toStdString(),
                                     zoom_attribute(a, "zoom-appear", default_zoom)};
            // A tag that is kept but not drawn never places an object by itself.
            if (a.value(QLatin1String("renderable")) == u"false")
                rule.zoom_appear = 127;
            section->push_back(std::move(rule));
        }
    }
    if (xml.hasError())
        mapping_fail(source, xml.errorString().toStdString());
    return rules;
}

} // namespace

mapwriter::TagRules tag_rules_of(const std::string &mapping_text)
{
    QXmlStreamReader xml(QByteArray::fromStdString(mapping_text));
    return parse_tag_rules(xml, "이번 작업의 매핑");
}

} // namespace vellaro
