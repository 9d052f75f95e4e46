// The nodes are asked one after the other, each within its own deadline, so
// one door that does not answer costs the listing a few seconds and no
// more; its row says so.
#include "sysop/node_list.h"

#include <cstdio>

namespace querion::sysop {

namespace protocol = linuxos::protocol;

namespace {

constexpr int pidWidth = 7;
constexpr int buildWidth = 11;  // "qriondoor" and two blanks
constexpr int callerWidth = 26;
constexpr int timeOnWidth = 9;

// Pads to `width` characters (code points of UTF-8), cutting what is longer.
std::string padded(std::string_view text, int width) {
    std::string out;
    int shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && shown == width - 1 && width > 1) break;
        if (starts) ++shown;
        out += text[i];
    }
    return out + std::string(static_cast<std::size_t>(std::max(width - shown, 1)), ' ');
}

std::string rightAligned(const std::string& text, int width) {
    return std::string(static_cast<std::size_t>(std::max(width - static_cast<int>(text.size()), 0)), ' ') + text;
}

NodeReport ask(const linuxos::NodeSocket& socket) {
    NodeReport report{socket, {}, {}};
    Deadline deadline = std::chrono::steady_clock::now() + answerPatience;
    NodeConnection connection = NodeConnection::open(socket, protocol::Purpose::list, deadline, report.reach);
    if (!connection.isOpen()) return report;
    auto answer = connection.awaitMessage(deadline);
    if (!answer || answer->type != protocol::type::node) {
        report.reach = Reach{Reach::Outcome::notAnswering, {}, 0};
        return report;
    }
    report.facts = protocol::decodeNode(answer->payload);
    return report;
}

std::string rowOf(const NodeReport& report, bool verbose) {
    const auto& facts = report.facts;
    std::string row = rightAligned(std::to_string(report.socket.pid), pidWidth) + "  ";
    std::string build = facts.build.empty() ? report.socket.build : facts.build;
    row += padded(printable(build), buildWidth);
    if (report.reach.outcome != Reach::Outcome::connected) return row + describeTrouble(report.reach) + "\n";
    row += padded(facts.caller.empty() ? "(no caller yet)" : printable(facts.caller), callerWidth);
    row += padded(durationText(facts.secondsOn), timeOnWidth);
    row += durationText(facts.secondsIdle) + "\n";
    if (!verbose) return row;
    const std::string indent(pidWidth + 2, ' ');
    if (!facts.enteredAt.empty()) row += indent + "came in at " + printable(facts.enteredAt) + "\n";
    if (!facts.status.empty()) row += indent + "status: " + printable(facts.status) + "\n";
    return row;
}

}  // namespace

std::vector<NodeReport> surveyNodes(const std::vector<std::filesystem::path>& directories) {
    std::vector<NodeReport> reports;
    for (const auto& directory : directories) {
        for (const auto& socket : linuxos::nodeSockets(directory)) {
            NodeReport report = ask(socket);
            auto outcome = report.reach.outcome;
            if (outcome != Reach::Outcome::stale && outcome != Reach::Outcome::gone) reports.push_back(report);
        }
    }
    return reports;
}

std::string formatNodeList(const std::vector<NodeReport>& reports, bool verbose) {
    if (reports.empty()) return "No node is running.\n";
    std::string table = rightAligned("PID", pidWidth) + "  " + padded("BUILD", buildWidth) +
                        padded("CALLER", callerWidth) + padded("TIME ON", timeOnWidth) + "IDLE\n";
    for (const auto& report : reports) table += rowOf(report, verbose);
    return table;
}

std::string describeTrouble(const Reach& reach) {
    switch (reach.outcome) {
        case Reach::Outcome::connected: return "";
        case Reach::Outcome::stale: return "has ended (its socket was left behind and is now removed)";
        case Reach::Outcome::gone: return "has ended";
        case Reach::Outcome::unreachable: return "cannot be reached: " + printable(reach.detail);
        case Reach::Outcome::refused: return "refused the connection: " + printable(reach.detail);
        case Reach::Outcome::otherVersion:
            return "speaks console protocol version " + std::to_string(reach.version) +
                   ", this qrionsysop speaks version " + std::to_string(protocol::version) +
                   ": use the qrionsysop of the door's own Querion";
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
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        bool c1 = byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            out += '?';
            if (c1) ++i;
            continue;
        }
        out += utf8[i];
    }
    return out;
}

}  // namespace querion::sysop
