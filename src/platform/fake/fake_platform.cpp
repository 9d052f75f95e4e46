#include "platform/fake/fake_platform.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/failure.h"

namespace querion::fake {

namespace {

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// A virtual day far longer than any visit: a door that waits this long
// without the script moving on is stuck, and the test should say so.
constexpr double runawayLimit = 3 * 86400.0;

}  // namespace

void FakeClock::advance(double seconds) {
    advanced_ += seconds;
    time_.secondsOfDay += seconds;
    while (time_.secondsOfDay >= 86400) {
        time_.secondsOfDay -= 86400;
        if (++time_.day > daysIn(time_.year, time_.month)) {
            time_.day = 1;
            if (++time_.month > 12) {
                time_.month = 1;
                ++time_.year;
            }
        }
    }
}

void FakeConsole::pollKeysInto(std::vector<std::string>& units) {
    for (auto& unit : pending_) units.push_back(std::move(unit));
    pending_.clear();
}

void FakeLine::sendText(std::string_view bytes) {
    if (!open_) {
        ++sendsWhileClosed_;
        return;
    }
    sent_ += bytes;
    if (watch_) watch_(bytes);
}

std::string FakeLine::receiveText(int count) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), incoming_.size());
    std::string taken = incoming_.substr(0, n);
    incoming_.erase(0, n);
    return taken;
}

SerialLine& FakePorts::open(const LineSettings& settings) {
    ++opens_;
    if (failCode_ != 0) {
        int code = failCode_;
        failCode_ = 0;
        throw Failure{code};
    }
    auto& slot = lines_[settings.port];
    slot = std::make_unique<FakeLine>(settings);
    slot->paceLikeASerialPort(paced_);
    return *slot;
}

FakeLine* FakePorts::line(int port) const {
    if (port == 0) {
        for (auto& [number, line] : lines_) return line.get();
        return nullptr;
    }
    auto it = lines_.find(port);
    return it == lines_.end() ? nullptr : it->second.get();
}

SerialLine* FakePorts::lineFor(int port) { return line(port); }

class FakeWaiter : public Waiter {
public:
    explicit FakeWaiter(FakeMachine& machine) : machine_(machine) {}
    void waitForInput(double seconds, std::span<const int>) override { machine_.waitFor(seconds); }
    bool hangupRequested() const override { return machine_.hangupSignalled_; }

private:
    FakeMachine& machine_;
};

FakeMachine::FakeMachine(std::filesystem::path directory, LocalTime start)
    : directory_(std::move(directory)),
      ownClock_(std::make_unique<FakeClock>(start)),
      ownConsole_(std::make_unique<FakeConsole>()),
      ownPorts_(std::make_unique<FakePorts>()),
      ownSpeaker_(std::make_unique<FakeSpeaker>()),
      ownWaiter_(std::make_unique<FakeWaiter>(*this)),
      ownLog_(std::make_unique<FakeSystemLog>()) {
    clock_ = ownClock_.get();
    console_ = ownConsole_.get();
    ports_ = ownPorts_.get();
    speaker_ = ownSpeaker_.get();
    waiter_ = ownWaiter_.get();
    log_ = ownLog_.get();
}

FakeMachine::~FakeMachine() = default;

Platform FakeMachine::takePlatform() {
    if (!ownClock_) throw std::logic_error("FakeMachine::takePlatform called twice");
    Platform platform;
    platform.clock = std::move(ownClock_);
    platform.console = std::move(ownConsole_);
    platform.ports = std::move(ownPorts_);
    platform.speaker = std::move(ownSpeaker_);
    platform.waiter = std::move(ownWaiter_);
    // A wait for a lock another thread or process holds: while the script
    // has more to play it passes virtual time like any other wait, so a
    // scripted hang-up ends it; with nothing left to play the clock stands
    // (as it does while the door works) and the pause is real.
    platform.files = DosFiles(directory_, StopRequest{[this](int milliseconds) {
                                  if (visitOver()) return true;
                                  if (script_.empty())
                                      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                                  else
                                      waitFor(milliseconds / 1000.0);
                                  return visitOver();
                              }});
    platform.log = std::move(ownLog_);
    return platform;
}

FakeMachine& FakeMachine::key(std::string unit, double delay) {
    script_.push_back({Event::Kind::Key, delay, std::move(unit), 0, {}});
    return *this;
}

FakeMachine& FakeMachine::keys(std::string_view text, double delay) {
    for (char c : text) key(std::string(1, c), delay);
    return *this;
}

FakeMachine& FakeMachine::modem(std::string bytes, double delay) {
    script_.push_back({Event::Kind::Modem, delay, std::move(bytes), 0, {}});
    return *this;
}

FakeMachine& FakeMachine::modemStatus(std::uint8_t status, double delay) {
    script_.push_back({Event::Kind::ModemStatus, delay, {}, status, {}});
    return *this;
}

FakeMachine& FakeMachine::hangupSignal(double delay) {
    script_.push_back({Event::Kind::HangupSignal, delay, {}, 0, {}});
    return *this;
}

FakeMachine& FakeMachine::call(std::function<void()> action, double delay) {
    script_.push_back({Event::Kind::Call, delay, {}, 0, std::move(action)});
    return *this;
}

FakeLine* FakeMachine::line(int port) const { return ports_->line(port); }

void FakeMachine::deliver(Event& event) {
    switch (event.kind) {
        case Event::Kind::Key: console_->type(event.bytes); break;
        case Event::Kind::Modem:
            if (FakeLine* l = line()) l->arrive(event.bytes);
            break;
        case Event::Kind::ModemStatus:
            if (FakeLine* l = line()) l->setModemStatus(event.status);
            break;
        case Event::Kind::Call: event.call(); break;
        case Event::Kind::HangupSignal: hangupSignalled_ = true; break;
    }
}

bool FakeMachine::visitOver() const {
    FakeLine* caller = line();
    return hangupSignalled_ || (caller && caller->isOpen() && !(caller->modemStatus() & uart::dcd));
}

void FakeMachine::waitFor(double seconds) {
    ++waits_;
    if (clock_->totalAdvanced() > runawayLimit)
        throw std::runtime_error("fake machine: the door waited past the runaway limit");
    if (seconds < 0) seconds = 0;
    if (!script_.empty()) {
        Event& next = script_.front();
        double due = next.delay - sinceLastEvent_;
        if (due <= seconds) {
            if (due > 0) clock_->advance(due);
            sinceLastEvent_ = 0;
            Event event = std::move(next);
            script_.pop_front();
            deliver(event);
            // Events scheduled at the same instant arrive together.
            while (!script_.empty() && script_.front().delay <= 0) {
                Event same = std::move(script_.front());
                script_.pop_front();
                deliver(same);
            }
            return;
        }
        sinceLastEvent_ += seconds;
    }
    clock_->advance(seconds);
}

}  // namespace querion::fake
