// One file's map, whichever engine makes it: the verdict, the set-aside of an
// unverified map, the removal of an unfinished one, and a stop during either.
#include "MapOutput.h"

#include "FileReplace.h"
#include "IoFailure.h"
#include "MapFormat.h"
#include "NumberFormat.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace vellaro {

namespace {

// Moves a map that failed the read-back out of the way of map apps, named
// after the map it was to become.
void set_aside(const fs::path &map, const fs::path &named_as, const LogFn &log)
{
    const fs::path aside = set_aside_name(named_as);
    std::error_code ec;
    fs::rename(map, aside, ec);
    if (!ec) {
        log("   🗂️ 이 파일은 지도로 쓰지 않도록 '" + path_to_utf8(aside.filename())
                + "'(으)로 이름을 바꿨습니다.",
            LogTag::Error);
        return;
    }
    // Reached only when the rename failed. remove sets ec anew, so the test below speaks of the
    // deletion alone.
    fs::remove(map, ec);
    if (!ec)
        log("   🗑️ 이 파일은 이름을 바꿀 수 없어 지웠습니다.", LogTag::Error);
    else
        log("   ⚠️ 이 파일을 치울 수 없습니다: " + path_to_utf8(map)
                + " — 지도 앱에서 쓰지 말고 직접 지우세요.",
            LogTag::Error);
}

} // namespace

bool is_complete_map_file(const fs::path &map)
{
    // The writer fills in the header's file size when it has written
    // everything.
    namespace format = mapwriter::format;
    std::ifstream f(map, std::ios::binary);
    // Just long enough to reach the end of the eight-byte size field. A shorter file fails the
    // read and counts as incomplete.
    std::array<unsigned char, format::kFileSizeOffset + 8> head {};
    if (!f.read(reinterpret_cast<char *>(head.data()), head.size()))
        return false;
    if (std::string_view(reinterpret_cast<const char *>(head.data()), format::kMagic.size())
        != format::kMagic)
        return false;
    // The size is stored with its highest byte first: final bytes 01 00 after zeros give 256.
    std::uint64_t recorded = 0;
    for (std::size_t i = format::kFileSizeOffset; i < head.size(); ++i)
        recorded = (recorded << 8) | head[i];
    std::error_code ec;
    const std::uintmax_t actual = fs::file_size(map, ec);
    return !ec && recorded == actual;
}

void remove_stale_map(const fs::path &map)
{
    std::error_code ec;
    fs::remove(map, ec);
    // Removing a file that is not there is no error. symlink_status does not follow links, so a
    // dangling link that cannot be removed still counts as present and throws.
    if (ec && fs::exists(fs::symlink_status(map)))
        throw std::system_error(ec, "이전 파일을 지울 수 없습니다: " + path_to_utf8(map));
}

MapVerdict judge_map_file(const fs::path &map, const mapwriter::MapExpectation *expected,
                          const LogFn &log, const mapwriter::KeepGoing &keep_going,
                          const fs::path &named_as)
{
    std::error_code ec;
    if (fs::exists(map)) {
        const std::uintmax_t size = fs::file_size(map);
        // A map whose box is its data's may be small: one that must hold
        // objects is judged by reading them back, whatever its size.
        const bool holds_objects = expected && expected->input
            && (expected->input->way_count() > 0 || !expected->input->pois.empty());
        // Exactly 1024 bytes still counts as too small, and such a file stays on disk. An 800-byte
        // map expected to hold one outline goes on to the checks below.
        if (size <= 1024 && !holds_objects) {
            log("❌ [실패] 1KB 파일.", LogTag::Error);
            return MapVerdict::TooSmall;
        }
        if (is_complete_map_file(map)) {
            const mapwriter::MapCheck check = mapwriter::check_map(map, expected, keep_going);
            if (check.ok()) {
                log("   ✅ 성공! " + format_kb(size) + " KB", LogTag::Info);
                return MapVerdict::Verified;
            }
            log("❌ [실패] 지도를 다시 읽어 보니 온전하지 않습니다 (" + format_kb(size) + " KB):",
                LogTag::Error);
            for (const std::string &p : check.problems)
                log("   - " + p, LogTag::Error);
            set_aside(map, named_as.empty() ? map : named_as, log);
            return MapVerdict::Unreadable;
        }
        // A map the writer did not finish is no map: remove it and report the
        // build like one that made none.
        fs::remove(map, ec);
    }
    // Reached both when no file was there and after an unfinished one was removed, so callers see
    // one verdict for the two.
    log("❌ [실패] .map 미생성", LogTag::Error);
    return MapVerdict::Missing;
}

void note_removed_map(const fs::path &map, bool begun, RunContext &ctx)
{
    std::error_code ec;
    if (begun && !fs::exists(map, ec))
        ctx.removed_files.push_back(map);
}

void stopping_with_map(const fs::path &map, RunContext &ctx, const std::function<void()> &step,
                       const std::function<bool()> &begun)
{
    // Only mapwriter::Stopped is turned into a stop of the run. Other exceptions pass through and
    // leave the map where it is.
    try {
        step();
        return;
    } catch (const mapwriter::Stopped &) {
    }
    std::error_code ec;
    fs::remove(map, ec); // not verified
    // begun is asked after the removal, so it must answer from what the step recorded, not from
    // whether the file exists.
    note_removed_map(map, !begun || begun(), ctx);
    throw RunStopped {};
}

bool judge_built_map(std::optional<BuiltMap> built, const mapwriter::MapInput *parts,
                     const mapwriter::TagRules *rules, RunContext &ctx)
{
    if (!built)
        return false;
    const fs::path &map = built->map;
    std::optional<mapwriter::MapExpectation> expected;
    // The expectation only points at parts, rules and the tiles inside built, so all three must
    // outlive the check; built is this function's own parameter and does.
    if (parts && rules)
        expected = mapwriter::MapExpectation {parts, rules, built->tiles ? &*built->tiles : nullptr,
                                              built->pieces};
    std::error_code ec;
    // Taken before the verdict, which may remove the file. Only a map that was there and is gone
    // afterwards is noted; one that was never written is not.
    const bool was_there = fs::exists(map, ec);
    MapVerdict verdict = MapVerdict::Missing;
    stopping_with_map(map, ctx, [&] {
        verdict = judge_map_file(map, expected ? &*expected : nullptr, ctx.log_fn(),
                                 ctx.keep_going(), built->final_map);
    });
    // An unreadable map is gone from this path too, but set_aside has dealt with it and logged
    // what became of it.
    if (verdict != MapVerdict::Unreadable)
        note_removed_map(map, was_there, ctx); // the verdict took an unfinished map away
    // Runs for failed verdicts as well, and before the map is moved to final_map, so Verified here
    // does not yet mean the final file is in place. A stop during the check throws past it.
    if (built->after_verdict)
        built->after_verdict(verdict);
    if (verdict != MapVerdict::Verified)
        return false;
    // A verified map can still give false: with a final_map set, the result also depends on the
    // replacement.
    return built->final_map.empty() || put_in_place(map, built->final_map, ctx);
}

bool put_in_place(const fs::path &work, const fs::path &file, RunContext &ctx)
{
    const std::error_code ec = replace_file(work, file);
    if (!ec)
        return true;
    ctx.log("❌ [실패] 다 만든 파일을 '" + path_to_utf8(file.filename())
                + "'(으)로 바꿀 수 없습니다: " + io_reason(ec)
                + ". 그 파일을 연 프로그램(지도 앱 등)이 있으면 닫고 다시 실행하세요.",
            LogTag::Error);
    std::error_code gone;
    // remove gives true only when it deleted something, so a work file that stays behind is not
    // listed as removed.
    if (fs::remove(work, gone))
        ctx.removed_files.push_back(work);
    return false;
}

void remove_leftover_work_files(const fs::path &dir, RunContext &ctx)
{
    std::vector<fs::path> left;
    std::error_code ec;
    // Only regular files directly in dir are taken. The names are gathered first because deleting
    // entries during the walk could affect what the iterator still returns. A folder that cannot
    // be opened sets ec and ends the loop with nothing collected.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_work_name(it->path()) && it->is_regular_file(ec))
            left.push_back(it->path());
    // Directory order is unspecified; sorting keeps the log line the same for the same files.
    std::sort(left.begin(), left.end());
    std::string names;
    for (const fs::path &p : left) {
        std::error_code gone;
        // A file that cannot be deleted is passed over and left out of the message, and the rest
        // are still tried.
        if (fs::remove(p, gone))
            names += (names.empty() ? "" : ", ") + path_to_utf8(p.filename());
    }
    if (!names.empty())
        ctx.log("🧹 끝나지 못한 지난 작업이 남긴 임시 파일을 지웠습니다: "
                    + names,
                LogTag::Warn);
}

} // namespace vellaro
