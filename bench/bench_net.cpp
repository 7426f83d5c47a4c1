// The web server's cost to the program and its speed, loopback only:
//   the poll tick's own work (poll plus publication) with 0 and with 50 viewers on the live stream;
//   the time from a change of what viewers see to its event arriving at a viewer;
//   GET /api/status answered per second with two keep-alive clients;
//   the poll's period (1 s, the real schedule) while the server is attacked: a client pipelining screen requests
//   that never reads its answers (and the process's memory meanwhile), 64 idle connections from one address,
//   slowloris (headers a byte at a time), and a flood of POSTs with a wrong token; beside it unattacked.
//   the live screen: frames per second delivered to 1 and to 4 viewers of /api/live over a 1 MB/s link, and the
//   poll's period and lateness meanwhile.

#include "net/net_service.h"
#include "session/session.h"
#include "sim/sim_device.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::string& s)
{
    for (size_t off = 0; off < s.size();) {
        const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        off += size_t(n);
    }
}

// Reads until the text holds `marker` count times more than before; false when the connection ends.
bool readUntil(int fd, std::string& buffer, const std::string& marker)
{
    char chunk[65536];
    for (;;) {
        const size_t at = buffer.find(marker);
        if (at != std::string::npos) {
            buffer.erase(0, at + marker.size());
            return true;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
    }
}

struct Serving {
    Session session{std::make_unique<SimDevice>()};
    NetService service{session};
    quint16 port = 0;
    Serving()
    {
        ServeOptions o;
        o.address = QStringLiteral("127.0.0.1:0");
        o.tokenFile = QStringLiteral("/tmp/qv-bench-token");
        QString error;
        if (service.start(o, &error))
            port = quint16(QStringView(service.url()).split(u':').last().chopped(1).toUInt());
    }
    std::string eventsRequest() const
    {
        return "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    }
    // A change viewers see, without touching the instrument: the alarm list alternates.
    void changeView(int n) { service.bridge()->setAlarms({QJsonObject{{QStringLiteral("name"), QString::number(n % 2)}}}); }
};

// Viewers that read their stream on a thread of their own, as browsers elsewhere would.
class Viewers {
public:
    Viewers(const Serving& s, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(s.port);
            sendAll(fd, s.eventsRequest());
            fds_.push_back(fd);
        }
        reader_ = std::thread([this] {
            char chunk[65536];
            while (!stop_)
                for (int fd : fds_)
                    while (::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
                    }
        });
    }
    ~Viewers()
    {
        stop_ = true;
        reader_.join();
        for (int fd : fds_)
            ::close(fd);
    }

private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

void BM_PollTickWithViewers(benchmark::State& state)
{
    Serving s;
    Viewers viewers(s, int(state.range(0)));
    int n = 0;
    for (auto _ : state) {
        s.changeView(++n);  // every tick sends an event to every viewer
        s.session.pollOnce();
        s.service.bridge()->publish();
    }
    state.counters["viewers"] = double(state.range(0));
}
BENCHMARK(BM_PollTickWithViewers)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_ChangeToEvent(benchmark::State& state)
{
    Serving s;
    const int fd = connectTo(s.port);
    sendAll(fd, s.eventsRequest());
    std::string buffer;
    readUntil(fd, buffer, "\n\n");  // the view at connection time
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.changeView(++n);
        s.service.bridge()->publish();
        if (!readUntil(fd, buffer, "\n\n"))
            state.SkipWithError("the stream ended");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
}
BENCHMARK(BM_ChangeToEvent)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StatusRequestsPerSecond(benchmark::State& state)
{
    Serving s;
    constexpr int kClients = 2, kEach = 5000;
    const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n\r\n";
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                const int fd = connectTo(s.port);
                std::string buffer;
                for (int i = 0; i < kEach; ++i) {
                    sendAll(fd, request);
                    if (!readUntil(fd, buffer, "}\n"))
                        break;
                }
                ::close(fd);
            });
        for (auto& t : clients)
            t.join();
        state.counters["requests_per_s"] = double(kClients * kEach) / (double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_StatusRequestsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

double rssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

enum Attack { None, PipelineFlood, IdleConnections, Slowloris, WrongTokenPosts };

// One attacker: connections made and kept busy on a thread of its own until stopped.
class Attacker {
public:
    Attacker(quint16 port, Attack kind, std::atomic<long>& requests) : requests(requests), port_(port)
    {
        for (int i = 0; i < (kind == WrongTokenPosts ? 4 : 1); ++i)
            threads_.emplace_back([this, kind] { run(kind); });
    }
    ~Attacker()
    {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
    }
    std::atomic<long>& requests;  // sent into the server (the flood), connections made, or answers read

private:
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
    void pause(int ms) const
    {
        for (int i = 0; i < ms / 10 && !stop_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void run(Attack kind)
    {
        switch (kind) {
        case PipelineFlood: {
            // 2000 screen requests (about 120 MB of answers) pushed as far as the kernel takes them; nothing read.
            const std::string one = "GET /api/screen.png HTTP/1.1\r\n" + host() + "\r\n";
            std::string all;
            for (int i = 0; i < 2000; ++i)
                all += one;
            const int fd = connectTo(port_);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            size_t off = 0;
            while (!stop_) {
                const ssize_t n = off < all.size() ? ::send(fd, all.data() + off, all.size() - off, MSG_NOSIGNAL) : -1;
                if (n > 0)
                    off += size_t(n);
                else
                    pause(20);
            }
            requests = long(off / one.size());
            ::close(fd);
            break;
        }
        case IdleConnections:
        case Slowloris: {
            // 64 connections from the one address, opened again as the server closes them: idle ones send
            // nothing; slowloris ones send a request's headers a byte every 200 ms and never finish.
            std::vector<int> fds(64, -1);
            const std::string slow = "GET /api/status HTTP/1.1\r\n" + host() + "X-Slow: " + std::string(4000, 'a');
            std::vector<size_t> sent(fds.size(), 0);
            while (!stop_) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    char probe;
                    if (fds[i] >= 0 && ::recv(fds[i], &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0) {
                        ::close(fds[i]);  // closed by the server
                        fds[i] = -1;
                    }
                    if (fds[i] < 0) {
                        fds[i] = connectTo(port_);
                        sent[i] = 0;
                        ++requests;
                    }
                    if (kind == Slowloris && fds[i] >= 0 && sent[i] < slow.size())
                        sent[i] += size_t(std::max<ssize_t>(0, ::send(fds[i], slow.data() + sent[i], 1, MSG_NOSIGNAL)));
                }
                pause(200);
            }
            for (int fd : fds)
                if (fd >= 0)
                    ::close(fd);
            break;
        }
        case WrongTokenPosts: {
            // Keep-alive POSTs for a key with a wrong token, each answer read (401) before the next is sent.
            const std::string post = "POST /api/press/VECT HTTP/1.1\r\n" + host() +
                                     "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\nContent-Length: 0\r\n\r\n";
            while (!stop_) {
                const int fd = connectTo(port_);
                std::string buffer;
                while (!stop_) {
                    sendAll(fd, post);
                    if (!readUntil(fd, buffer, "}\n"))
                        break;
                    ++requests;
                }
                ::close(fd);
            }
            break;
        }
        case None: break;
        }
    }
    quint16 port_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The poll on its real one-second schedule for 8 s under one attack; counters: the mean and the longest period
// between polls, and how far the process's memory rose above its size before the attack.
void BM_PollPeriodUnderAttack(benchmark::State& state)
{
    Serving s;
    s.session.poll().setSignalPresent(true);
    s.session.screenFetch().captureWithWindow();  // a screen to ask for
    QList<qint64> polls;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&s.session, &Session::polled, [&] { polls.append(clock.elapsed()); });
    s.session.start();
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1500);  // the poll settles into its beat
    // The size of one answer the flood asks for: the attack means something only when the screen is there.
    double screenBytes = 0;
    {
        const int fd = connectTo(s.port);
        sendAll(fd, "GET /api/screen.png HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\nConnection: close\r\n\r\n");
        char chunk[65536];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            screenBytes += double(n);  // the server answers on its own thread
        ::close(fd);
    }
    for (auto _ : state) {
        const double before = rssMiB();
        std::atomic<double> peak{before};
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling) {
                peak = std::max(peak.load(), rssMiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        polls.clear();
        std::atomic<long> requests{0};
        auto attacker = std::make_unique<Attacker>(s.port, Attack(state.range(0)), requests);
        runFor(8000);
        attacker.reset();  // its threads end: the counts are final
        sampling = false;
        sampler.join();
        double sum = 0, longest = 0;
        for (qsizetype i = 1; i < polls.size(); ++i) {
            sum += double(polls[i] - polls[i - 1]);
            longest = std::max(longest, double(polls[i] - polls[i - 1]));
        }
        state.counters["mean_period_ms"] = polls.size() > 1 ? sum / double(polls.size() - 1) : -1;
        state.counters["max_period_ms"] = longest;
        state.counters["rss_growth_MB"] = peak - before;
        state.counters["attack_requests"] = double(requests.load());
        state.counters["screen_answer_bytes"] = screenBytes;
    }
}
BENCHMARK(BM_PollPeriodUnderAttack)->DenseRange(None, WrongTokenPosts)->Unit(benchmark::kMillisecond)->Iterations(1);
// The live screen as viewers see it: the simulated instrument behind a 1 MB/s converter with 2 ms latency (a screen
// takes about 0.6 s on the wire), copied every second, the shortest interval; the session's own poll schedule
// running. Each viewer counts the frame events on its stream; the poll's ticks are timed as the session makes them.
void BM_LiveViewers(benchmark::State& state)
{
    constexpr int kSeconds = 15;
    const int viewers = int(state.range(0));
    auto device = std::make_unique<SimDevice>();
    device->setLink(2, 1000000);
    Session session(std::move(device));
    session.live().setIntervalMs(LiveView::kMinIntervalMs);
    NetService service(session);
    ServeOptions o;
    o.address = QStringLiteral("127.0.0.1:0");
    o.tokenFile = QStringLiteral("/tmp/qv-bench-token");
    QString error;
    if (!service.start(o, &error)) {
        state.SkipWithError("the server did not start");
        return;
    }
    const quint16 port = quint16(QStringView(service.url()).split(u':').last().chopped(1).toUInt());
    std::vector<qint64> polls;
    QObject::connect(&session, &Session::polled, &session, [&polls] { polls.push_back(monotonicNowMs()); });
    session.start();

    for (auto _ : state) {
        polls.clear();
        std::vector<int> fds;
        for (int i = 0; i < viewers; ++i) {
            fds.push_back(connectTo(port));
            sendAll(fds.back(), "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
        }
        std::atomic<bool> stop{false};
        std::vector<int> frames(size_t(viewers), 0);
        std::thread reader([&] {
            std::vector<std::string> pending(fds.size());
            char chunk[65536];
            while (!stop) {
                for (size_t i = 0; i < fds.size(); ++i) {
                    ssize_t n;
                    while ((n = ::recv(fds[i], chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
                        pending[i].append(chunk, size_t(n));
                        size_t at;
                        while ((at = pending[i].find("event: frame\n")) != std::string::npos) {
                            ++frames[i];
                            pending[i].erase(0, at + 13);
                        }
                        if (pending[i].size() > 12)
                            pending[i].erase(0, pending[i].size() - 12);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QEventLoop loop;
        QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        stop = true;
        reader.join();
        for (int fd : fds)
            ::close(fd);
        QEventLoop settle;  // the last viewer's leaving reaches the session
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();

        double gapSum = 0, gapMax = 0;
        for (size_t i = 1; i < polls.size(); ++i) {
            const double gap = double(polls[i] - polls[i - 1]);
            gapSum += gap;
            gapMax = std::max(gapMax, gap);
        }
        const double period = session.pollSchedule().interval();
        int least = frames.empty() ? 0 : *std::min_element(frames.begin(), frames.end());
        state.counters["frames_per_s_each"] = double(least) / kSeconds;
        state.counters["poll_period_ms"] = polls.size() > 1 ? gapSum / double(polls.size() - 1) : -1;
        state.counters["poll_gap_max_ms"] = gapMax;
        state.counters["poll_lateness_max_ms"] = std::max(0.0, gapMax - period);
        state.counters["late_ticks"] = double(session.pollCounts().late);
        state.counters["skipped_ticks"] = double(session.pollCounts().skipped);
        state.counters["polls"] = double(polls.size());
        state.counters["captures"] = double(session.live().captured());
    }
    session.endProgram();
}
BENCHMARK(BM_LiveViewers)->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
