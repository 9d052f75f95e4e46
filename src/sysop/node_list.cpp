// All the sockets of all the directories are opened at once (one deadline
// for the lot), so sockets that never answer cost the listing that
// deadline and no more, however many there are.
#include "sysop/node_list.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>

#include "platform/linux/process_identity.h"
#include "platform/linux/terminal_text.h"

namespace querion::sysop {

namespace protocol = linuxos::protocol;

namespace {

constexpr int pidWidth = 7;
constexpr int buildWidth = 11;  // "qriondoor" and two blanks
constexpr int callerWidth = 26;
constexpr int timeOnWidth = 9;
constexpr int idleWidth = 9;

// Pads to `width` characters (code points of UTF-8), cutting what is longer.
std::string padded(std::string_view text, int width) {
    std::string out;
    int shown = 0;
    for (char byte : text) {
        bool starts = (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        if (starts && shown == width - 1 && width > 1) break;
        if (starts) ++shown;
        out += byte;
    }
    return out + std::string(static_cast<std::size_t>(std::max(width - shown, 1)), ' ');
}

std::string rightAligned(const std::string& text, int width) {
    return std::string(static_cast<std::size_t>(std::max(width - static_cast<int>(text.size()), 0)), ' ') + text;
}

std::string rowOf(const NodeReport& report, ListStyle style) {
    const auto& facts = report.facts;
    std::string row = rightAligned(std::to_string(report.socket.pid), pidWidth) + "  ";
    std::string build = facts.build.empty() ? report.socket.build : facts.build;
    row += padded(printable(build), buildWidth);
    std::string user = style.users ? printable(linuxos::userName(report.uid)) : std::string();
    if (report.reach.outcome != Reach::Outcome::connected) {
        row += describeTrouble(report.reach);
        return row + (style.users ? " (user " + user + ")" : "") + "\n";
    }
    row += padded(facts.caller.empty() ? "(no caller yet)" : printable(facts.caller), callerWidth);
    row += padded(durationText(facts.secondsOn), timeOnWidth);
    std::string idle = durationText(facts.secondsIdle);
    row += style.users ? padded(idle, idleWidth) + user + "\n" : idle + "\n";
    if (!style.verbose) return row;
    const std::string indent(pidWidth + 2, ' ');
    if (!facts.enteredAt.empty()) row += indent + "came in at " + printable(facts.enteredAt) + "\n";
    if (!facts.status.empty()) row += indent + "status: " + printable(facts.status) + "\n";
    if (!facts.about.empty()) row += indent + "the host says: " + printable(facts.about) + "\n";
    return row;
}

}  // namespace

std::vector<NodeReport> surveyNodes(const std::vector<std::filesystem::path>& directories,
                                    const SurveyOptions& options) {
    std::vector<linuxos::NodeSocket> sockets;
    for (const auto& directory : directories) {
        auto found = linuxos::nodeSockets(directory);
        sockets.insert(sockets.end(), found.begin(), found.end());
    }
    Deadline deadline = std::chrono::steady_clock::now() + options.patience;
    std::vector<NodeReport> reports;
    for (auto& opening : openNodes(sockets, protocol::Purpose::list, options.trust, deadline)) {
        auto outcome = opening.reach.outcome;
        if (outcome == Reach::Outcome::stale || outcome == Reach::Outcome::gone) continue;
        reports.push_back(NodeReport{std::move(opening.socket), std::move(opening.reach), opening.trusted, opening.uid,
                                     opening.facts.value_or(protocol::NodeFacts{})});
    }
    return reports;
}

bool isListed(const NodeReport& report) {
    switch (report.reach.outcome) {
        case Reach::Outcome::connected:
        case Reach::Outcome::refused:
        case Reach::Outcome::otherVersion:
        case Reach::Outcome::notAConsole: return report.trusted;
        default: return false;
    }
}

std::string formatNodeList(const std::vector<NodeReport>& reports, ListStyle style) {
    if (std::none_of(reports.begin(), reports.end(), isListed)) return "No node is running.\n";
    std::string table = rightAligned("PID", pidWidth) + "  " + padded("BUILD", buildWidth) +
                        padded("CALLER", callerWidth) + padded("TIME ON", timeOnWidth) +
                        (style.users ? padded("IDLE", idleWidth) + "USER\n" : "IDLE\n");
    for (const auto& report : reports)
        if (isListed(report)) table += rowOf(report, style);
    return table;
}

std::string leftOutNotes(const std::vector<NodeReport>& reports) {
    std::string notes;
    for (const auto& report : reports) {
        if (isListed(report)) continue;
        notes += "qrionsysop: left out " + printable(report.socket.path.string()) + ": " +
                 (report.reach.outcome == Reach::Outcome::untrusted ? "not a door's: " : "") +
                 describeTrouble(report.reach) + "\n";
    }
    return notes;
}

std::string describeTrouble(const Reach& reach) {
    switch (reach.outcome) {
        case Reach::Outcome::connected: return "";
        case Reach::Outcome::stale: return "has ended (its socket was left behind and is now removed)";
        case Reach::Outcome::gone: return "has ended";
        case Reach::Outcome::untrusted: return printable(reach.detail);
        case Reach::Outcome::unreachable: return "cannot be reached: " + printable(reach.detail);
        case Reach::Outcome::refused: return "refused the connection: " + printable(reach.detail);
        case Reach::Outcome::otherVersion:
            return "speaks console protocol version " + std::to_string(reach.version) +
                   ", this qrionsysop speaks version " + std::to_string(protocol::version) + " (" +
                   (reach.version > protocol::version ? "the door is newer" : "the door is older") +
                   "): use the qrionsysop of the door's own Querion";
        case Reach::Outcome::notAConsole: return "is not a Querion console";
        case Reach::Outcome::notAnswering: return "is not answering";
    }
    return "";
}

std::string durationText(long seconds) {
    if (seconds < 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string printable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    for (std::size_t at = 0; at < utf8.size();) {
        utf8proc_int32_t codePoint = -1;
        auto length = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(utf8.size() - at), &codePoint);
        if (length <= 0 || codePoint < 0) {
            out += '?';
            ++at;
            continue;
        }
        if (linuxos::drawsAsItself(static_cast<char32_t>(codePoint)))
            out.append(utf8.substr(at, static_cast<std::size_t>(length)));
        else
            out += '?';
        at += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace querion::sysop
