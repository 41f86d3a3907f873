// The plan of a run, made from its settings' labels.
#include "RunPlan.h"

#include "MapScript.h"
#include "Unicode.h"

namespace vellaro {

namespace {

std::optional<Encoding> encoding_of(const std::string &label)
{
    if (label == "Auto")
        return std::nullopt;
    if (const auto enc = parse_encoding(label))
        return *enc;
    throw RunPlanError("알 수 없는 인코딩입니다: '" + label
                       + "'. Auto, utf-8, cp949, euc-kr 중에서 고르세요.");
}

// The first word of `label`, split at runs of white space.
std::string first_word(std::string_view label)
{
    std::size_t i = 0;
    std::string word;
    while (i < label.size()) {
        std::size_t next = i;
        const char32_t c = next_code_point(label, next);
        const bool space = is_table_space(c);
        if (space && !word.empty())
            break;
        if (!space)
            word.append(label.substr(i, next - i));
        i = next;
    }
    return word;
}

} // namespace

std::optional<std::size_t> split_prefix_of(std::string_view label)
{
    if (label.find("전체") != std::string_view::npos)
        return std::nullopt;
    const std::string word = first_word(label);
    // A base-10 integer: optional sign, then ASCII digits.
    std::size_t p = 0;
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        p = 1;
    }
    if (p >= word.size())
        return std::nullopt;
    std::size_t n = 0;
    for (; p < word.size(); ++p) {
        if (word[p] < '0' || word[p] > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(word[p] - '0');
        if (n > 1000000)
            n = 1000000;
    }
    if (negative || n == 0)
        return std::nullopt;
    return n;
}

RunPlan make_run_plan(const RunSettings &s)
{
    RunPlan plan;
    plan.folder = path_from_utf8(s.target_dir);
    plan.files.reserve(s.shp_files.size());
    for (const std::string &name : s.shp_files)
        plan.files.push_back(path_from_utf8(name));
    plan.encoding = encoding_of(s.enc_opt);
    plan.name_column = s.sel_name;
    plan.target_crs = s.target_crs_code;
    plan.line_style = s.line_style;
    plan.point_style = s.point_style;
    if (s.outline_zoom < 13 || s.outline_zoom > 16)
        throw RunPlanError("경계가 보이기 시작하는 확대 수준이 " + std::to_string(s.outline_zoom)
                           + "입니다. 13에서 16 사이로 고르세요.");
    if (s.label_zoom < 15 || s.label_zoom > 18)
        throw RunPlanError("지번이 보이기 시작하는 확대 수준이 " + std::to_string(s.label_zoom)
                           + "입니다. 15에서 18 사이로 고르세요.");
    plan.zooms = {s.outline_zoom, s.label_zoom};
    if (s.split && !s.split_col.empty())
        plan.split = SplitPlan {s.split_col, s.split_prefix};
    plan.engine = resolve_engine(s.engine);
    if (!is_java_heap(s.memory))
        throw RunPlanError("알 수 없는 메모리 크기입니다: '" + s.memory
                           + "'. 4G, 8G, 12G, 16G, 24G 중에서 고르세요.");
    plan.java_heap = s.memory;
    plan.keep_osm = s.keep_osm;
    if (s.jobs < 1)
        throw RunPlanError("동시에 변환할 수가 " + std::to_string(s.jobs)
                           + "입니다. 1 이상으로 정하세요.");
    plan.jobs = s.jobs;
    for (const auto &[file, column] : s.name_column_of)
        plan.name_columns.emplace(path_from_utf8(file), column);
    if (plan.split)
        for (const auto &[file, column] : s.split_column_of)
            plan.split_columns.emplace(path_from_utf8(file), column);
    return plan;
}

const std::string &RunPlan::name_column_for(const fs::path &file) const
{
    const auto it = name_columns.find(file);
    return it != name_columns.end() ? it->second : name_column;
}

const std::string &RunPlan::split_column_for(const fs::path &file) const
{
    static const std::string none;
    const auto it = split_columns.find(file);
    if (it != split_columns.end())
        return it->second;
    return split ? split->column : none;
}

} // namespace vellaro
