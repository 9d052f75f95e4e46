// The fake machine of the tests: a virtual clock that moves only when the
// door waits, a console and a modem line fed from one script of timed
// events, a switch for the carrier, and a real temporary directory for the
// files. A whole visit runs in-process in microseconds, five-minute
// time-outs and midnight crossings included.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace querion::fake {

class FakeClock : public Clock {
public:
    explicit FakeClock(LocalTime start) : time_(start) {}
    LocalTime now() const override { return time_; }
    // Moves time forward, rolling the date over at midnight.
    void advance(double seconds);
    void set(LocalTime time) { time_ = time; }
    double totalAdvanced() const { return advanced_; }

private:
    LocalTime time_;
    double advanced_ = 0;
};

class FakeConsole : public Console {
public:
    void present(const TextScreen& screen) override {
        presented_ = screen;
        ++presents_;
    }
    void pollKeysInto(std::vector<std::string>& units) override;
    void type(std::string unit) { pending_.push_back(std::move(unit)); }
    const TextScreen& presented() const { return presented_; }
    int presents() const { return presents_; }
    // As a headless console: nobody sees the screen; with a reason, because
    // the terminal meant for it could not be driven.
    void beHeadless(std::string unusableReason = {}) {
        headless_ = true;
        unusable_ = std::move(unusableReason);
    }
    bool showsScreen() const override { return !headless_; }
    std::string unusableTerminal() const override { return unusable_; }
    void sayOnUnusableTerminal(std::string_view text) override { toldPlainly_ += text; }
    const std::string& toldPlainly() const { return toldPlainly_; }

private:
    bool headless_ = false;
    std::string unusable_;
    std::string toldPlainly_;
    std::deque<std::string> pending_;
    TextScreen presented_;
    int presents_ = 0;
};

class FakeLine : public SerialLine {
public:
    explicit FakeLine(LineSettings settings) : settings_(std::move(settings)) {}

    void sendText(std::string_view bytes) override;
    int waitingCount() override { return static_cast<int>(incoming_.size()); }
    std::string receiveText(int count) override;
    std::uint8_t modemStatus() override { return modemStatus_; }
    std::uint8_t modemControl() override { return modemControl_; }
    void setModemControl(std::uint8_t value) override { modemControl_ = value; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    int pollHandle() const override { return -1; }
    // A handle named in the drop file stands for the host's socket (0 and 1
    // are the door's own stdio, as on Linux).
    bool isHandedOverSocket() const override { return settings_.handle && *settings_.handle > 1; }
    // As a serial port paces it, where the test says the line is one.
    long pacedBytesPerSecond() const override { return paced_; }
    void paceLikeASerialPort(long bytesPerSecond) { paced_ = bytesPerSecond; }

    // Test side.
    void arrive(std::string_view bytes) { incoming_ += bytes; }
    void setModemStatus(std::uint8_t value) { modemStatus_ = value; }
    const std::string& sent() const { return sent_; }
    void clearSent() { sent_.clear(); }
    // Called with the bytes of every write, after they were taken (a test's
    // SysOp or caller acting while the door sends).
    void watchSends(std::function<void(std::string_view)> watch) { watch_ = std::move(watch); }
    const LineSettings& settings() const { return settings_; }
    int sendsWhileClosed() const { return sendsWhileClosed_; }

private:
    LineSettings settings_;
    std::string incoming_;
    std::string sent_;
    std::uint8_t modemStatus_ = 0xB0;   // DCD, DSR, CTS
    std::uint8_t modemControl_ = 0x03;  // DTR, RTS
    bool open_ = true;
    int sendsWhileClosed_ = 0;
    long paced_ = 0;
    std::function<void(std::string_view)> watch_;
};

class FakePorts : public SerialPorts {
public:
    SerialLine& open(const LineSettings& settings) override;
    FakeLine* line(int port) const;
    int opens() const { return opens_; }
    // Makes the next open fail with this code (0: succeed).
    void failNextOpen(int code) { failCode_ = code; }
    // As if the environment named where COM`port` leads.
    void nameInEnvironment(int port) { named_.insert(port); }
    bool environmentNames(int port) const override { return named_.count(port) != 0; }
    // The lines opened from now on are serial ports of this many bytes a
    // second (0: not paced, as a socket or a pty).
    void paceLines(long bytesPerSecond) { paced_ = bytesPerSecond; }

protected:
    SerialLine* lineFor(int port) override;

private:
    std::map<int, std::unique_ptr<FakeLine>> lines_;
    int opens_ = 0;
    int failCode_ = 0;
    long paced_ = 0;
    std::set<int> named_;
};

class FakeSpeaker : public Speaker {
public:
    void beep() override { ++beeps_; }
    int beeps() const { return beeps_; }

private:
    int beeps_ = 0;
};

// One scripted happening. `delay` counts from the moment the previous event
// was delivered (or from the start); an event is delivered when the door
// waits and virtual time reaches it.
struct Event {
    enum class Kind { Key, Modem, ModemStatus, Call, HangupSignal };
    Kind kind;
    double delay;
    std::string bytes;
    std::uint8_t status = 0;
    std::function<void()> call;
};

class FakeWaiter;

class FakeSystemLog : public SystemLog {
public:
    void notice(std::string_view line) override { lines_.emplace_back(line); }
    void show(std::string_view line) override { shown_.emplace_back(line); }
    const std::vector<std::string>& lines() const { return lines_; }
    // The notices that were also for the door's standard error.
    const std::vector<std::string>& shown() const { return shown_; }

private:
    std::vector<std::string> lines_;
    std::vector<std::string> shown_;
};

// Owns the fake machine and hands the door a Platform that uses it.
class FakeMachine {
public:
    FakeMachine(std::filesystem::path directory, LocalTime start);
    ~FakeMachine();

    // The platform for one door; call once.
    Platform takePlatform();

    // Script.
    FakeMachine& key(std::string unit, double delay = 1.0);
    FakeMachine& keys(std::string_view text, double delay = 1.0);  // one unit per char
    FakeMachine& modem(std::string bytes, double delay = 1.0);
    FakeMachine& modemStatus(std::uint8_t status, double delay = 1.0);
    FakeMachine& hangUp(double delay = 1.0) { return modemStatus(0x30, delay); }
    FakeMachine& call(std::function<void()> action, double delay = 1.0);
    // The host's SIGHUP or SIGTERM: the caller was taken away.
    FakeMachine& hangupSignal(double delay = 1.0);
    bool scriptDone() const { return script_.empty(); }

    FakeClock& clock() { return *clock_; }
    FakeConsole& console() { return *console_; }
    FakePorts& ports() { return *ports_; }
    FakeSpeaker& speaker() { return *speaker_; }
    // What the door left in the system log.
    const std::vector<std::string>& logLines() const { return log_->lines(); }
    const FakeSystemLog& log() const { return *log_; }
    // The line opened for COM`port`, or null when none was opened.
    FakeLine* line(int port = 0) const;
    int waits() const { return waits_; }

private:
    friend class FakeWaiter;
    void waitFor(double seconds);
    bool visitOver() const;
    void deliver(Event& event);

    std::filesystem::path directory_;
    FakeClock* clock_;
    FakeConsole* console_;
    FakePorts* ports_;
    FakeSpeaker* speaker_;
    FakeWaiter* waiter_;
    FakeSystemLog* log_;
    std::unique_ptr<FakeClock> ownClock_;
    std::unique_ptr<FakeConsole> ownConsole_;
    std::unique_ptr<FakePorts> ownPorts_;
    std::unique_ptr<FakeSpeaker> ownSpeaker_;
    std::unique_ptr<FakeWaiter> ownWaiter_;
    std::unique_ptr<FakeSystemLog> ownLog_;
    std::deque<Event> script_;
    double sinceLastEvent_ = 0;
    int waits_ = 0;
    bool hangupSignalled_ = false;
};

}  // namespace querion::fake
