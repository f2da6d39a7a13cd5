// SPDX-License-Identifier: GPL-3.0-or-later
// How soon the web console follows a change of the station's state, held
// against the station's own serial frame of the same change. Each sample is a
// remote "inicio" on the console port (after a "detener" and the same pause
// every time), then one subject timed from the command's send: the serial
// frame's "@" on the line, a page's WebSocket message showing the run on, or
// a GET /api/estado answer showing it (asked again at once while it does
// not). The subjects' order is rotated each round. Then the station's own
// thread idle (no run, nobody asking): CPU and wake-ups with the web console
// off, on, and on with one page following, each round in a new window, the
// order rotated likewise. The station is the test fixture's window
// (offscreen); the clients are threads of plain sockets. Prints figures; not
// a test.
//
//   bench_web_follow [ROUNDS [IDLE_SECONDS]]      (default 40 rounds, 10 s)
#include "station/web/link.h"
#include "tests/support/http_exchange.h"
#include "tests/support/station_fixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPauseMs = 200;    // before every sample, whatever its subject
constexpr int kWaitMs = 3000;    // a subject that takes longer is a miss
constexpr int kSettleMs = 1000;  // a new window before its idle is measured

double nowMs() {
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000.0;
}

int dial(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// Appends what fd has to in, waiting until deadline for the first byte;
// false on end of stream or when nothing came.
bool readSome(int fd, std::string& in, double deadline) {
    pollfd p{fd, POLLIN, 0};
    const int wait = std::max(0, int(deadline - nowMs()));
    if (::poll(&p, 1, wait) <= 0)
        return false;
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    in.append(buffer, size_t(n));
    return true;
}

void drain(int fd) {
    std::string ignored;
    while (readSome(fd, ignored, 0))
        ignored.clear();
}

// A page following the state: the WebSocket upgrade, the key as its first
// message, then each state as a text message.
class Page {
  public:
    explicit Page(quint16 port) : fd_(dial(port)) {
        const std::string head = request("GET", "/api/eventos", port,
                                         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                         "Sec-WebSocket-Version: 13\r\n")
                                     .toStdString();
        sendAll(fd_, head);
        const double deadline = nowMs() + kWaitMs;
        while (in_.find("\r\n\r\n") == std::string::npos && readSome(fd_, in_, deadline)) {
        }
        ok_ = in_.rfind("HTTP/1.1 101", 0) == 0;
        in_.erase(0, in_.find("\r\n\r\n") + 4);
        // A masked text frame (a zero mask is a mask all the same).
        std::string frame{char(0x81), char(0x80 | kKeyText.size()), 0, 0, 0, 0};
        frame += kKeyText.toStdString();
        sendAll(fd_, frame);
    }
    ~Page() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }
    int fd() const { return fd_; }
    // The next text message, or empty when none came by deadline.
    std::string next(double deadline) {
        for (;;) {
            if (in_.size() >= 2) {
                size_t length = size_t(in_[1] & 0x7f);
                size_t at = 2;
                if (length == 126) {
                    length = in_.size() >= 4 ? (size_t(uint8_t(in_[2])) << 8) | uint8_t(in_[3]) : 0;
                    at = 4;
                } else if (length == 127) {
                    length = 0;
                    for (size_t i = 0; i < 8 && in_.size() >= 10; ++i)
                        length = (length << 8) | uint8_t(in_[2 + i]);
                    at = 10;
                }
                if (in_.size() >= at && in_.size() >= at + length && length > 0) {
                    const bool text = (in_[0] & 0x0f) == 1;
                    std::string message = in_.substr(at, length);
                    in_.erase(0, at + length);
                    if (text)
                        return message;
                    continue;
                }
            }
            if (!readSome(fd_, in_, deadline))
                return std::string();
        }
    }
    // Waits for a message that holds what.
    bool waitFor(const std::string& what, double deadline) {
        for (std::string m = next(deadline); !m.empty(); m = next(deadline))
            if (m.find(what) != std::string::npos)
                return true;
        return false;
    }
    void skipWaiting() {
        while (!next(0).empty()) {
        }
    }

  private:
    int fd_;
    std::string in_;
    bool ok_ = false;
};

const std::string kRunning = "\"riego\":\"en curso\"";
const std::string kStopped = "\"riego\":\"detenido\"";

struct Figures {
    const char* name;
    std::vector<double> ms;
    int missed = 0;
};

// name and spaces up to width characters (not bytes: the names are UTF-8).
std::string padded(const char* name, int width) {
    std::string s(name);
    int shown = 0;
    for (char c : s)
        shown += (uint8_t(c) & 0xc0) != 0x80;
    return s + std::string(size_t(std::max(0, width - shown)), ' ');
}

// Nearest rank, p in 0..100.
double percentile(std::vector<double> v, int p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = std::max<size_t>(1, (v.size() * size_t(p) + 99) / 100);
    return v[std::min(v.size(), rank) - 1];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string spread(const std::vector<double>& v, const char* unit, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f..%.*f%s", digits, percentile(v, 10), digits,
                  percentile(v, 90), unit);
    return text;
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

std::string loadAverage() {
    char text[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f))
            text[0] = 0;
        std::fclose(f);
    }
    std::string s(text);
    return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

StationFixture::Settings withWeb(bool on) {
    return [on](platform::StationSettings& s) {
        if (on) {
            s.webPort = 0;  // a free one, read back from the console
            s.webKey = kKey;
        }
    };
}

void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

long threadWakeUps() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

void followChanges(int rounds) {
    StationFixture f(withWeb(true));
    if (!f.loaded || !f.w().WebConsole1) {
        std::fprintf(stderr, "%s\n", qPrintable(f.dialogs.messageTexts().join(QLatin1Char('\n'))));
        std::exit(1);
    }
    execOnCatalogue(f.catalogue.path(), QStringLiteral("UPDATE cultivo SET tiempo = 30000"));
    f.chooseAll({"MANZANA", "NARANJA", "UVA"});
    const quint16 webPort = f.w().WebConsole1 ? f.w().WebConsole1->port() : 0;
    const quint16 consolePort = f.w().listeningPort();
    const int line = f.pty.masterFd();
    std::vector<Figures> subjects{{"trama serie (su \"@\")", {}},
                                  {"mensaje WebSocket", {}},
                                  {"respuesta de GET /api/estado", {}}};
    std::atomic<bool> failed{false};

    std::thread client([&] {
        const int console = dial(consolePort);
        Page page(webPort);
        if (console < 0 || !page.ok()) {
            failed = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            return;
        }
        for (int round = 0; round < rounds; ++round) {
            for (size_t k = 0; k < subjects.size(); ++k) {
                const size_t which = (k + size_t(round)) % subjects.size();
                sendAll(console, "detener");
                page.waitFor(kStopped, nowMs() + kWaitMs);
                std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
                drain(console);
                drain(line);
                page.skipWaiting();

                const double sent = nowMs();
                const double deadline = sent + kWaitMs;
                sendAll(console, "inicio");
                bool seen = false;
                if (which == 0) {
                    std::string in;
                    while (!seen && readSome(line, in, deadline))
                        seen = in.find('@') != std::string::npos;
                } else if (which == 1) {
                    seen = page.waitFor(kRunning, deadline);
                } else {
                    while (!seen && nowMs() < deadline) {
                        const int fd = dial(webPort);
                        sendAll(fd,
                                request("GET", "/api/estado", webPort, withKey()).toStdString());
                        std::string answer;
                        while (readSome(fd, answer, deadline)) {
                        }
                        ::close(fd);
                        seen = answer.find(kRunning) != std::string::npos;
                    }
                }
                const double took = nowMs() - sent;
                if (seen)
                    subjects[which].ms.push_back(took);
                else
                    ++subjects[which].missed;
            }
        }
        ::close(console);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    client.join();
    if (failed) {
        std::fprintf(stderr, "no se pudo conectar a la estación\n");
        std::exit(1);
    }

    std::printf(
        "del \"inicio\" enviado a la consola remota a que cada sujeto lo muestra "
        "(%d rondas, %d ms de pausa antes de cada muestra, orden rotado)\n",
        rounds, kPauseMs);
    std::printf("%-32s %8s %8s %8s %16s %8s %10s\n", "", "muestras", "perdidas", "mediana",
                "p10..p90", "peor", "mediana-serie");
    const double serial = median(subjects[0].ms);
    for (const Figures& s : subjects)
        std::printf("%s %8zu %8d %7.2fms %16s %7.2fms %+9.2fms\n", padded(s.name, 32).c_str(),
                    s.ms.size(), s.missed, median(s.ms), spread(s.ms, "ms", 2).c_str(), worst(s.ms),
                    median(s.ms) - serial);
}

// A page that only follows, on a thread of its own, until stopped.
class Follower {
  public:
    explicit Follower(quint16 port)
        : thread_([this, port] {
              Page page(port);
              while (!stop_)
                  page.next(nowMs() + 100);
          }) {}
    ~Follower() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void idle(int rounds, int seconds) {
    const char* names[] = {"consola web apagada", "consola web encendida",
                           "encendida, 1 página siguiéndola"};
    std::vector<double> cpu[3];
    std::vector<double> wakes[3];
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int which = (k + round) % 3;
            StationFixture f(withWeb(which > 0));
            if (!f.loaded)
                std::exit(1);
            std::unique_ptr<Follower> follower;
            if (which == 2)
                follower = std::make_unique<Follower>(f.w().WebConsole1->port());
            runLoopFor(kSettleMs);
            const double c0 = threadCpuMs();
            const long w0 = threadWakeUps();
            const double t0 = nowMs();
            runLoopFor(seconds * 1000);
            const double wall = nowMs() - t0;
            cpu[which].push_back(100.0 * (threadCpuMs() - c0) / wall);
            wakes[which].push_back(double(threadWakeUps() - w0) * 1000.0 / wall);
        }
    }
    std::printf("\nel hilo de la estación sin riego (%d rondas de %d s, orden rotado)\n", rounds,
                seconds);
    std::printf("%-34s %12s %16s %12s %16s\n", "", "CPU mediana", "CPU p10..p90", "CPU peor",
                "despertares/s");
    for (int i = 0; i < 3; ++i)
        std::printf("%s %11.3f%% %16s %11.3f%% %16.1f\n", padded(names[i], 34).c_str(),
                    median(cpu[i]), spread(cpu[i], "%", 3).c_str(), worst(cpu[i]),
                    median(wakes[i]));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    std::printf("carga al empezar: %s\n", loadAverage().c_str());
    followChanges(rounds);
    idle(std::max(1, rounds / 10), seconds);
    std::printf("carga al terminar: %s\n", loadAverage().c_str());
    return 0;
}
