// The Linux lines behind COM1 and COM2. Every kind of target ends up as one
// pair of non-blocking descriptors (input and output, the same one except
// for stdio) plus, where the device has modem lines, a duplicate kept for
// the modem registers so they work after the data channel is closed.
//
// Descriptors the door borrows (its stdin/stdout, an inherited tty) get
// their terminal settings and file flags back on every way out: close(),
// the destructor, and, for an end that skips both, atexit and
// std::terminate.
//
// The door program holds its output back (LineTargets::holdOutput): one
// print is one line of text, and a write to a pty or socket per line, plus
// a carrier poll per line, would make a long question file crawl. What is
// held goes out when enough has gathered, before the door waits, and when
// the line closes, so the caller never waits on bytes the door has sent.
#include "platform/linux/serial_lines.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/linux/serial_format.h"
#include "platform/linux/signals.h"

namespace querion::linuxos {

namespace {

constexpr std::uint8_t rtsBit = 0x02;
constexpr std::uint8_t controlMask = 0x1F;  // the bits an 8250 keeps

[[noreturn]] void failFromErrno() { throw Failure{failureCodeFromErrno(errno)}; }

// --- Borrowed descriptors and their original settings --------------------

// One open file the door borrows (a tty, a socket, a pipe), however many of
// its descriptors the lines use: stdin and stdout of a forkpty child are
// one file, and COM1 and COM2 may both lead to it. The settings are taken
// before the first change and given back when the last user lets go.
struct BorrowedFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::array<int, 4> fds{};  // one entry per user
    int users = 0;
    int flags = 0;
    bool isTerminal = false;
    termios settings{};
};

// True globals: the atexit and terminate handlers can reach nothing else.
std::array<BorrowedFile, 4> borrowedFiles;
std::terminate_handler previousTerminate = nullptr;

void giveBack(const BorrowedFile& file, int fd) {
    if (file.isTerminal) tcsetattr(fd, TCSANOW, &file.settings);
    fcntl(fd, F_SETFL, file.flags);
}

void giveEverythingBack() {
    for (auto& file : borrowedFiles) {
        for (int user = 0; user < file.users; ++user) giveBack(file, file.fds[user]);
        file.users = 0;
    }
}

[[noreturn]] void giveBackThenTerminate() {
    giveEverythingBack();
    if (previousTerminate) previousTerminate();
    std::abort();
}

void armLastResort() {
    static bool armed = false;
    if (armed) return;
    armed = true;
    std::atexit(giveEverythingBack);
    previousTerminate = std::set_terminate(giveBackThenTerminate);
}

BorrowedFile* findBorrowed(dev_t device, ino_t inode) {
    for (auto& file : borrowedFiles)
        if (file.users > 0 && file.device == device && file.inode == inode) return &file;
    return nullptr;
}

BorrowedFile& startBorrowing(int fd, const struct stat& info) {
    auto file = std::find_if(borrowedFiles.begin(), borrowedFiles.end(),
                             [](const BorrowedFile& candidate) { return candidate.users == 0; });
    if (file == borrowedFiles.end()) throw Failure{errors::deviceUnavailable};
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) failFromErrno();
    armLastResort();
    *file = BorrowedFile{};
    file->device = info.st_dev;
    file->inode = info.st_ino;
    file->flags = flags;
    file->isTerminal = tcgetattr(fd, &file->settings) == 0;
    return *file;
}

void borrow(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) failFromErrno();
    BorrowedFile* file = findBorrowed(info.st_dev, info.st_ino);
    if (!file) file = &startBorrowing(fd, info);
    if (file->users == static_cast<int>(file->fds.size())) throw Failure{errors::deviceUnavailable};
    file->fds[static_cast<std::size_t>(file->users++)] = fd;
}

// Takes one use of `fd` away; the file it belongs to, or null when a
// last-resort path already gave everything back.
BorrowedFile* stopUsing(int fd) {
    for (auto& file : borrowedFiles) {
        auto end = file.fds.begin() + file.users;
        auto use = std::find(file.fds.begin(), end, fd);
        if (use == end) continue;
        std::copy(use + 1, end, use);
        --file.users;
        return &file;
    }
    return nullptr;
}

// The borrowed descriptors of one line, given back together: a file the
// other port still uses stays as the door set it.
class SavedSettings {
public:
    SavedSettings() = default;
    SavedSettings(const SavedSettings&) = delete;
    SavedSettings& operator=(const SavedSettings&) = delete;
    SavedSettings(SavedSettings&& other) noexcept : fds_(std::exchange(other.fds_, {})) {}
    ~SavedSettings() { restore(); }

    void save(int fd) {
        borrow(fd);
        fds_.push_back(fd);
    }

    void restore() {
        std::vector<BorrowedFile*> files;
        for (int fd : fds_) files.push_back(stopUsing(fd));
        for (std::size_t i = 0; i < fds_.size(); ++i)
            if (files[i] && files[i]->users == 0) giveBack(*files[i], fds_[i]);
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

// --- Terminal modes --------------------------------------------------------

// Raw input and output: no echo, no line editing, no signals from the
// caller's keys, no CR/LF translation, no software flow control, and a read
// that waits for one byte, so that with O_NONBLOCK "nothing yet" is EAGAIN
// and a read of 0 means the other side has gone. The line format (c_cflag)
// stays as it is: on a borrowed terminal it belongs to whoever set up the
// connection, on a device setLineFormat sets it.
void makeRaw(termios& settings) {
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

// Raw mode on a terminal the door runs its line on.
void setRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) failFromErrno();
    makeRaw(settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) failFromErrno();
}

void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) failFromErrno();
}

// A borrowed descriptor: raw if it is a terminal, non-blocking always.
void prepareBorrowed(int fd) {
    setNonBlocking(fd);
    if (isatty(fd)) setRaw(fd);
}

// A duplicate of `fd` for the modem registers when the device has modem
// lines (a real serial port), else -1 (a pty, a pipe, a socket).
int modemLinesHandle(int fd) {
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) return -1;
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) failFromErrno();
    return copy;
}

bool isSocket(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Errors with which a read says the caller is gone.
constexpr int hangupErrors[] = {EIO, EPIPE, ECONNRESET, ECONNABORTED, ENOTCONN, ETIMEDOUT};

bool isHangupError(int error) {
    return std::find(std::begin(hangupErrors), std::end(hangupErrors), error) != std::end(hangupErrors);
}

constexpr short hangupEvents = POLLHUP | POLLERR | POLLRDHUP | POLLNVAL;

// --- The line ----------------------------------------------------------------

struct Channel {
    int input = -1;
    int output = -1;
    bool owned = false;  // closed with the data channel
    int modemLines = -1;
    SavedSettings saved;
};

// Bytes held back before they are written in one piece: a few dozen
// screens, so a long question file goes out in few writes (and few carrier
// checks after them) and still as a steady stream. A quarter of this
// measured a sixth slower through a pty; four times this, no faster.
constexpr std::size_t heldOutputLimit = 64 * 1024;

// While bytes are held back the door writes nothing to the line, so its
// carrier check before every print need not each ask the kernel: one answer
// stands until the next real write or wait, and never longer than this
// (and a tick of the coarse clock its age is read on: the check runs for
// every line shown, and reading the exact clock there cost more than the
// rest of the check).
constexpr auto carrierAnswerLife = std::chrono::milliseconds(10);

std::chrono::nanoseconds coarseMonotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool isSerialPort(int fd);

// A serial port carries ten bits a byte (start, eight or seven with parity,
// stop); anything else is not paced by a speed.
long pacedBytesPerSecondOf(int fd) {
    if (fd < 0 || !isSerialPort(fd)) return 0;
    const long speed = lineSpeed(fd);
    return speed > 0 ? std::max(speed / 10, 1L) : 0;
}

class DescriptorLine final : public SerialLine {
public:
    DescriptorLine(Channel channel, const LineTargets& targets, bool handedOverSocket = false)
        : handedOverSocket_(handedOverSocket),
          channel_(std::move(channel)),
          writeTimeout_(targets.writeTimeout),
          holdOutput_(targets.holdOutput),
          outputIsSocket_(isSocket(channel_.output)),
          paced_(pacedBytesPerSecondOf(channel_.output)) {
        if (holdOutput_) held_.reserve(heldOutputLimit);
    }
    ~DescriptorLine() override;

    // Writes out what is held back and drops the last carrier answer; true
    // when that found the caller gone.
    bool beforeWait();
    // What the door's wait found on the line: readable or not, hung up or
    // not. A wait that saw no hang-up is a fresh carrier answer, and one
    // that saw the line readable means there may be more to read.
    void afterWait(short events);

    void sendText(std::string_view bytes) override;
    int waitingCount() override;
    std::string receiveText(int count) override;
    std::uint8_t modemStatus() override;
    std::uint8_t modemControl() override;
    void setModemControl(std::uint8_t value) override;
    void close() override;
    bool isOpen() const override { return open_; }
    int pollHandle() const override { return open_ ? channel_.input : -1; }
    // Its descriptors, watched for a hang-up alone.
    void hangupWatch(std::vector<pollfd>& entries) const {
        if (!open_) return;
        entries.push_back(pollfd{channel_.input, POLLRDHUP, 0});
        if (channel_.output != channel_.input) entries.push_back(pollfd{channel_.output, 0, 0});
    }
    bool isHandedOverSocket() const override { return handedOverSocket_; }
    long pacedBytesPerSecond() const override { return paced_; }

private:
    bool handedOverSocket_;
    bool hungUp() const { return hungUp_ || hangupSignalled(); }
    void writeOut(std::string_view bytes);
    void writeHeld();
    bool carrierAnswerStands() const;
    ssize_t writeSome(std::string_view bytes);
    bool awaitWritable();
    bool stillThere();
    std::uint8_t statusFromModemLines();

    Channel channel_;
    std::chrono::milliseconds writeTimeout_;
    bool holdOutput_;
    bool outputIsSocket_;
    long paced_;
    std::string held_;
    // The kernel's last "still there", while it stands (held output only).
    bool carrierAnswered_ = false;
    std::chrono::nanoseconds carrierAnsweredAt_{};  // on coarseMonotonic()
    bool open_ = true;
    bool hungUp_ = false;
    std::uint8_t control_ = uart::dtr | rtsBit;
    // Bytes read from the line and not yet received. The door reads what
    // waits in one read into here rather than counting first and reading
    // after; once a read has found the line drained, the door does not ask
    // again until a wait says there is more (held output only: direct users
    // of the line ask the kernel every time).
    std::string readAhead_;
    bool drained_ = false;
    int readFromLine();
};

DescriptorLine::~DescriptorLine() {
    close();
    if (channel_.modemLines >= 0) ::close(channel_.modemLines);
}

// A socket is written with MSG_NOSIGNAL so a caller who hung up cannot kill
// the door even before the SIGPIPE disposition is set.
ssize_t DescriptorLine::writeSome(std::string_view bytes) {
    if (outputIsSocket_) return send(channel_.output, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return write(channel_.output, bytes.data(), bytes.size());
}

void DescriptorLine::sendText(std::string_view bytes) {
    if (!holdOutput_) {
        writeOut(bytes);
        return;
    }
    if (!open_ || hungUp()) return;
    // A batch as large as the limit goes out as it is, without a copy.
    if (held_.empty() && bytes.size() >= heldOutputLimit) {
        writeOut(bytes);
        return;
    }
    held_.append(bytes);
    if (held_.size() >= heldOutputLimit) writeHeld();
}

bool DescriptorLine::beforeWait() {
    const bool wasThere = !hungUp_;
    writeHeld();
    carrierAnswered_ = false;
    return wasThere && hungUp_;
}

void DescriptorLine::writeHeld() {
    if (held_.empty()) return;
    writeOut(held_);
    held_.clear();
}

// Every byte, waiting while the line is full; once the caller is gone
// nothing more is written. Never throws: it runs from close() and so from
// the destructor, and a line that cannot be written to is a lost caller.
void DescriptorLine::writeOut(std::string_view bytes) {
    if (!bytes.empty()) carrierAnswered_ = false;
    while (open_ && !hungUp() && !bytes.empty()) {
        ssize_t written = writeSome(bytes);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!awaitWritable()) hungUp_ = true;
        } else {
            // Whatever else stops the bytes (a hang-up, a full device, a
            // socket error), the caller can no longer be reached.
            hungUp_ = true;
        }
    }
}

// Waits until the output takes bytes again. A caller whose side takes
// nothing for the whole write time-out, or a hang-up signal, ends the wait:
// the caller counts as gone.
bool DescriptorLine::awaitWritable() {
    pollfd handles[] = {{channel_.output, POLLOUT, 0}, {hangupWakeHandle(), POLLIN, 0}};
    auto timeout =
        std::clamp<std::chrono::milliseconds::rep>(writeTimeout_.count(), 0, std::numeric_limits<int>::max());
    for (;;) {
        int ready = poll(handles, 2, static_cast<int>(timeout));
        if (hangupSignalled()) return false;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        if (handles[0].revents & POLLOUT) return true;
        if (handles[0].revents & hangupEvents) return false;
        handles[1].fd = -1;  // a stale wake byte without a signal: stop watching it
    }
}

int DescriptorLine::waitingCount() {
    if (!open_) return 0;
    if (readAhead_.empty() && !(holdOutput_ && drained_)) readFromLine();
    return static_cast<int>(readAhead_.size());
}

// One non-blocking read of whatever waits. A short read leaves the line
// drained; no bytes at all means the other side closed.
int DescriptorLine::readFromLine() {
    // Read on the stack and kept as read: a key is a byte or a few, and
    // growing the kept bytes by a whole chunk first would zero 4 KiB a key.
    constexpr std::size_t chunk = 4096;
    char bytes[chunk];
    for (;;) {
        const ssize_t got = ::read(channel_.input, bytes, chunk);
        if (got > 0) {
            readAhead_.append(bytes, static_cast<std::size_t>(got));
            drained_ = static_cast<std::size_t>(got) < chunk;
            return static_cast<int>(got);
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            drained_ = true;
            return 0;
        }
        // The other side closed (a pty whose other side closed answers EIO);
        // any other error is a numbered failure, as it always was.
        if (got == 0 || isHangupError(errno)) {
            hungUp_ = true;
            return 0;
        }
        failFromErrno();
    }
}

std::string DescriptorLine::receiveText(int count) {
    std::string text;
    if (!open_ || count <= 0) return text;
    const auto wanted = static_cast<std::size_t>(count);
    while (readAhead_.size() < wanted && !hungUp_ && readFromLine() > 0) {}
    const std::size_t taken = std::min(wanted, readAhead_.size());
    text.assign(readAhead_, 0, taken);
    readAhead_.erase(0, taken);
    return text;
}

void DescriptorLine::afterWait(short events) {
    if (events & POLLIN) drained_ = false;
    if (holdOutput_ && !(events & hangupEvents)) {
        carrierAnswered_ = !hungUp_;
        carrierAnsweredAt_ = coarseMonotonic();
    }
}

// The carrier check on a line without modem lines: one poll that does not
// wait. After the data channel is closed the last answer stands.
bool DescriptorLine::stillThere() {
    if (!open_) return !hungUp_;
    if (carrierAnswerStands()) return true;
    pollfd handles[] = {{channel_.input, POLLIN | POLLRDHUP, 0}, {channel_.output, 0, 0}};
    nfds_t count = channel_.input == channel_.output ? 1 : 2;
    if (poll(handles, count, 0) < 0) return true;  // interrupted: ask again next time
    for (nfds_t i = 0; i < count; ++i)
        if (handles[i].revents & hangupEvents) hungUp_ = true;
    if (holdOutput_) {
        carrierAnswered_ = !hungUp_;
        carrierAnsweredAt_ = coarseMonotonic();
    }
    return !hungUp_;
}

bool DescriptorLine::carrierAnswerStands() const {
    return carrierAnswered_ && coarseMonotonic() - carrierAnsweredAt_ < carrierAnswerLife;
}

std::uint8_t DescriptorLine::statusFromModemLines() {
    int lines = 0;
    if (ioctl(channel_.modemLines, TIOCMGET, &lines) != 0) {
        hungUp_ = true;  // the port went away
        return 0;
    }
    return modemStatusFromLines(lines);
}

std::uint8_t DescriptorLine::modemStatus() {
    if (channel_.modemLines >= 0) {
        std::uint8_t status = statusFromModemLines();
        return hungUp() ? static_cast<std::uint8_t>(status & ~uart::dcd) : status;
    }
    if (hungUp()) return 0;
    return stillThere() ? uart::dcd : 0;
}

std::uint8_t DescriptorLine::modemControl() {
    int lines = 0;
    if (channel_.modemLines < 0 || ioctl(channel_.modemLines, TIOCMGET, &lines) != 0) return control_;
    std::uint8_t live = 0;
    if (lines & TIOCM_DTR) live |= uart::dtr;
    if (lines & TIOCM_RTS) live |= rtsBit;
    return static_cast<std::uint8_t>((control_ & ~(uart::dtr | rtsBit)) | live);
}

void DescriptorLine::setModemControl(std::uint8_t value) {
    control_ = static_cast<std::uint8_t>(value & controlMask);
    if (channel_.modemLines < 0) return;
    int raised = modemLinesFromControl(value);
    int lowered = (TIOCM_DTR | TIOCM_RTS) & ~raised;
    // A register write cannot fail; a port that refuses keeps its lines.
    if (raised) ioctl(channel_.modemLines, TIOCMBIS, &raised);
    if (lowered) ioctl(channel_.modemLines, TIOCMBIC, &lowered);
}

void DescriptorLine::close() {
    if (!open_) return;
    if (!hungUp()) writeHeld();
    held_.clear();
    open_ = false;
    channel_.saved.restore();
    if (!channel_.owned) return;
    ::close(channel_.input);
    if (channel_.output != channel_.input) ::close(channel_.output);
}

// --- Targets -------------------------------------------------------------------

enum class TargetKind { device, stdio, inherited, tcp };

struct Target {
    TargetKind kind;
    std::string path;  // a device's path; for tcp, "HOST:PORT"
    int fd = -1;
};

constexpr std::string_view stdioTarget = "stdio";
constexpr std::string_view fdPrefix = "fd:";
constexpr std::string_view tcpPrefix = "tcp:";

// The target a QUERION_COMn text names; nullopt for an "fd:" without a
// descriptor number.
std::optional<Target> parseTarget(const std::string& text) {
    if (text == stdioTarget) return Target{TargetKind::stdio, {}, -1};
    if (std::string_view(text).starts_with(tcpPrefix))
        return Target{TargetKind::tcp, text.substr(tcpPrefix.size()), -1};
    if (!std::string_view(text).starts_with(fdPrefix)) return Target{TargetKind::device, text, -1};
    const std::optional<int> fd = inheritedDescriptor(text);
    if (!fd) return std::nullopt;
    return Target{TargetKind::inherited, {}, *fd};
}

}  // namespace

std::optional<int> inheritedDescriptor(std::string_view target) {
    if (!target.starts_with(fdPrefix)) return std::nullopt;
    target.remove_prefix(fdPrefix.size());
    int fd = -1;
    auto [end, error] = std::from_chars(target.data(), target.data() + target.size(), fd);
    if (error != std::errc() || end != target.data() + target.size() || target.empty() || fd < 0) return std::nullopt;
    return fd;
}

namespace {

class ClosingGuard {
public:
    explicit ClosingGuard(int fd) : fd_(fd) {}
    ~ClosingGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClosingGuard(const ClosingGuard&) = delete;
    ClosingGuard& operator=(const ClosingGuard&) = delete;
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A UART (or a USB serial adapter) answers TIOCGSERIAL; a pty does not.
bool isSerialPort(int fd) {
    serial_struct info{};
    return ::ioctl(fd, TIOCGSERIAL, &info) == 0;
}

Channel openDevice(const std::string& path, const LineSettings& settings) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) failFromErrno();
    ClosingGuard guard(fd);
    setRaw(fd);
    // A drop file's speed means something on a serial port only: a pty
    // given no speed is left at its own.
    if (settings.baud > 0 || isSerialPort(fd)) setLineFormat(fd, settings);
    Channel channel;
    channel.modemLines = modemLinesHandle(fd);
    channel.input = channel.output = guard.release();
    channel.owned = true;
    return channel;
}

// The caller on the door's stdin and stdout. Both are saved before either
// changes.
Channel openStdio() {
    Channel channel;
    channel.saved.save(STDIN_FILENO);
    channel.saved.save(STDOUT_FILENO);
    prepareBorrowed(STDIN_FILENO);
    prepareBorrowed(STDOUT_FILENO);
    channel.input = STDIN_FILENO;
    channel.output = STDOUT_FILENO;
    channel.modemLines = modemLinesHandle(STDIN_FILENO);
    return channel;
}

Channel openInherited(int fd) {
    Channel channel;
    channel.saved.save(fd);
    prepareBorrowed(fd);
    channel.input = channel.output = fd;
    channel.owned = true;
    channel.modemLines = modemLinesHandle(fd);
    return channel;
}

// "tcp:HOST:PORT": the door connects, as ENiGMA's io: socket asks, and the
// connection is the caller's line. HOST is an IP address or localhost: the
// host runs the door beside itself, and a static program looks no names up.
// Nothing listening is a failure at once, never a caller who seems to hang
// up.
Channel openTcp(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : address.substr(0, colon);
    const std::string port = colon == std::string::npos ? std::string() : address.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int portNumber = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), portNumber);
    const bool portOk =
        error == std::errc() && end == port.data() + port.size() && portNumber > 0 && portNumber < 65536;
    if (host == "localhost") host = "127.0.0.1";
    sockaddr_storage peer{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&peer);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer);
    if (portOk && ::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(portNumber));
        size = sizeof *v4;
    } else if (portOk && ::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(portNumber));
        size = sizeof *v6;
    } else {
        throw Failure{
            errors::badFileName,
            "tcp:" + address + " is no HOST:PORT to connect to (an IP address or localhost, a port of 1 to 65535)."};
    }
    const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) failFromErrno();
    ClosingGuard guard(fd);
    int result = 0;
    do result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), size);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        throw Failure{errors::deviceUnavailable, "tcp:" + address + ": the connection failed (" + std::strerror(errno) +
                                                     "); nothing listens there for the door."};
    Channel channel;
    prepareBorrowed(fd);
    channel.input = channel.output = guard.release();
    channel.owned = true;
    channel.modemLines = modemLinesHandle(fd);
    return channel;
}

Channel openChannel(const Target& target, const LineSettings& settings) {
    switch (target.kind) {
        case TargetKind::stdio: return openStdio();
        case TargetKind::inherited: return openInherited(target.fd);
        case TargetKind::tcp: return openTcp(target.path);
        case TargetKind::device: break;
    }
    return openDevice(target.path, settings);
}

bool onStdio(const Target& target) {
    return target.kind == TargetKind::stdio ||
           (target.kind == TargetKind::inherited && (target.fd == STDIN_FILENO || target.fd == STDOUT_FILENO));
}

bool borrowsStdio(const std::string& text) {
    auto target = parseTarget(text);
    return target && onStdio(*target);
}

struct ModemLineBit {
    int line;
    std::uint8_t bit;
};

constexpr ModemLineBit statusBits[] = {{TIOCM_CTS, 0x10}, {TIOCM_DSR, 0x20}, {TIOCM_RNG, 0x40}, {TIOCM_CAR, uart::dcd}};
constexpr ModemLineBit controlBits[] = {{TIOCM_DTR, uart::dtr}, {TIOCM_RTS, rtsBit}};

struct EnvironmentTarget {
    const char* variable;
    std::string LineTargets::*target;
    bool LineTargets::*named;
};

constexpr EnvironmentTarget environmentTargets[] = {{"QUERION_COM1", &LineTargets::com1, &LineTargets::com1Named},
                                                    {"QUERION_COM2", &LineTargets::com2, &LineTargets::com2Named}};

// The connection a drop file handed over, by one rule: a socket or a
// terminal the door inherited is the line (0 and 1 name the door's own
// stdin and stdout, read from the one, written to the other); a handle that
// is not open, -1 among them, is the door's stdin and stdout; anything else
// (a file, a directory, a pipe, /dev/null, a descriptor the door opened
// itself) is failure 52 naming the handle, rather than a caller who seems to
// hang up at once or a door that talks to itself.
Target handedOver(int handle, const std::optional<std::set<int>>& inherited) {
    if (handle == STDIN_FILENO || handle == STDOUT_FILENO) return Target{TargetKind::stdio, {}, -1};
    struct stat info {};
    if (handle < 0 || ::fstat(handle, &info) != 0) return Target{TargetKind::stdio, {}, -1};
    const std::string named = "The drop file's handle " + std::to_string(handle);
    if (inherited && inherited->count(handle) == 0)
        throw Failure{errors::badFileNumber,
                      named + " is one of the door's own descriptors, not a connection the host handed over."};
    if (!S_ISSOCK(info.st_mode) && !::isatty(handle))
        throw Failure{errors::badFileNumber, named + " is open but is neither a socket nor a terminal."};
    return Target{TargetKind::inherited, {}, handle};
}

// The descriptors open when the door started: those a host can hand over.
std::optional<std::set<int>> openDescriptors() {
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr) return std::nullopt;
    std::set<int> open;
    const int own = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        int fd = -1;
        const std::string_view name = entry->d_name;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (error == std::errc() && end == name.data() + name.size() && fd != own) open.insert(fd);
    }
    ::closedir(directory);
    return open;
}

}  // namespace

std::uint8_t modemStatusFromLines(int lines) {
    std::uint8_t status = 0;
    for (const auto& entry : statusBits)
        if (lines & entry.line) status |= entry.bit;
    return status;
}

int modemLinesFromControl(std::uint8_t control) {
    int lines = 0;
    for (const auto& entry : controlBits)
        if (control & entry.bit) lines |= entry.line;
    return lines;
}

LineTargets LineTargets::fromEnvironment() {
    LineTargets targets;
    targets.inherited = openDescriptors();
    for (const auto& entry : environmentTargets) {
        const char* value = std::getenv(entry.variable);
        if (value && *value) {
            targets.*entry.target = value;
            targets.*entry.named = true;
        }
    }
    return targets;
}

LinuxSerialPorts::LinuxSerialPorts(LineTargets targets) : targets_(std::move(targets)) {}

LinuxSerialPorts::~LinuxSerialPorts() = default;

bool LinuxSerialPorts::connectsItself(int port) const {
    const auto target = parseTarget(port == 1 ? targets_.com1 : targets_.com2);
    return target && target->kind == TargetKind::tcp;
}

SerialLine& LinuxSerialPorts::open(const LineSettings& settings) {
    if (settings.port != 1 && settings.port != 2) throw Failure{errors::badFileName};
    auto& slot = lines_[static_cast<std::size_t>(settings.port - 1)];
    // The old line goes first, so that a borrowed terminal is saved in its
    // original state, not in the raw one the old line left.
    slot.reset();
    const bool named = settings.port == 1 ? targets_.com1Named : targets_.com2Named;
    std::optional<Target> target;
    if (settings.handle && !named) {
        target = handedOver(*settings.handle, targets_.inherited);
        handedOver_.push_back(target->kind == TargetKind::stdio ? std::string(stdioTarget)
                                                                : std::string(fdPrefix) + std::to_string(target->fd));
    } else {
        target = parseTarget(settings.port == 1 ? targets_.com1 : targets_.com2);
    }
    if (!target) throw Failure{errors::badFileName};
    const bool handedOverSocket =
        settings.handle && !named && target->kind == TargetKind::inherited && isSocket(target->fd);
    slot = std::make_unique<DescriptorLine>(openChannel(*target, settings), targets_, handedOverSocket);
    if (onStdio(*target)) openedOnStdio_ = true;
    return *slot;
}

// Every line is a DescriptorLine: open() makes no other kind.
bool LinuxSerialPorts::beforeWait() {
    bool lost = false;
    for (auto& line : lines_)
        if (line && static_cast<DescriptorLine&>(*line).beforeWait()) lost = true;
    return lost;
}

void LinuxSerialPorts::afterWait(std::span<const pollfd> events) {
    for (auto& line : lines_) {
        if (!line) continue;
        const int handle = line->pollHandle();
        for (const pollfd& entry : events)
            if (entry.fd == handle && handle >= 0) static_cast<DescriptorLine&>(*line).afterWait(entry.revents);
    }
}

bool LinuxSerialPorts::callerGone() {
    for (auto& line : lines_)
        if (line && line->isOpen() && !line->carrierDetected()) return true;
    return false;
}

void LinuxSerialPorts::hangupWatch(std::vector<pollfd>& entries) const {
    for (const auto& line : lines_)
        if (line) static_cast<const DescriptorLine&>(*line).hangupWatch(entries);
}

bool LinuxSerialPorts::usesStdio() const {
    return openedOnStdio_ || borrowsStdio(targets_.com1) || borrowsStdio(targets_.com2);
}

std::vector<std::string> LinuxSerialPorts::lineTargets() const {
    std::vector<std::string> targets{targets_.com1, targets_.com2};
    targets.insert(targets.end(), handedOver_.begin(), handedOver_.end());
    return targets;
}

SerialLine* LinuxSerialPorts::lineFor(int port) {
    if (port != 1 && port != 2) return nullptr;
    return lines_[static_cast<std::size_t>(port - 1)].get();
}

}  // namespace querion::linuxos
