// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal pair standing in for a serial cable: the program under test
// opens the slave path as its serial port, the test reads and writes the master.
// The program is given a link to the slave in a folder of the pair's own, never
// /dev/pts/N: the port's lock file is named after the path the program opens,
// so it cannot meet one left by another run or another account on the same
// pseudo-terminal number.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

class PtyPair {
  public:
    PtyPair() {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
            master_ = -1;
            return;
        }
        makeRaw(master_);
        makeRaw(slave);
        devicePath_ = QString::fromLocal8Bit(name);
        slavePath_ = folder_.filePath(QStringLiteral("ttyS0"));
        if (!folder_.isValid() || !QFile::link(devicePath_, slavePath_)) {
            ::close(master_);
            ::close(slave);
            master_ = -1;
            return;
        }
        // The slave end stays open here so that bytes written by the master
        // before the program opens the port are not lost and the master does
        // not see a hang-up while the program closes and reopens it.
        slave_ = slave;
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    }
    ~PtyPair() {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isOpen() const { return master_ >= 0; }
    // For QSerialPort::setPortName or platform::openSerialLine: the link.
    QString slavePath() const { return slavePath_; }
    // The pseudo-terminal itself, /dev/pts/N.
    QString devicePath() const { return devicePath_; }
    // The pair's own folder, which holds the link.
    QString folder() const { return folder_.path(); }
    int masterFd() const { return master_; }

    // Writes everything to the master end (the program's side reads it).
    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done,
                                      static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EAGAIN) {
                pollFor(POLLOUT, 1000);
            } else if (n < 0 && errno != EINTR) {
                return false;
            }
        }
        return true;
    }

    // What the program has written so far and the test has not read yet.
    QByteArray readAvailable() {
        QByteArray out = pending_;
        pending_.clear();
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        return out;
    }

    // Waits until at least n bytes have arrived (or the time is up) and returns
    // all that arrived; fewer than n means the time ran out. Qt events are
    // processed meanwhile, since a QSerialPort writes from the event loop.
    QByteArray waitForBytes(qsizetype n, int timeoutMs = 5000) {
        QByteArray got = readAvailable();
        QElapsedTimer clock;
        clock.start();
        while (got.size() < n) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                break;
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            pollFor(POLLIN, static_cast<int>(qMin<qint64>(left, 10)));
            got += readAvailable();
        }
        return got;
    }

    // Keeps bytes for a later readAvailable/waitForBytes (e.g. after a partial
    // check).
    void unread(const QByteArray& bytes) { pending_.prepend(bytes); }

    // A program killed while holding the port leaves it marked for its sole
    // use (TIOCEXCL) as long as this pair keeps the slave open, and the kernel
    // then refuses every account but root. A real port nobody else holds is
    // cleared by the last close.
    void clearSoleUse() {
        if (slave_ >= 0)
            ::ioctl(slave_, TIOCNXCL);
    }

    // Lets go of the program's end, which the pair holds open otherwise: the
    // program's port is then the only one open there.
    void closeSlave() {
        if (slave_ >= 0) {
            ::close(slave_);
            slave_ = -1;
        }
    }

    // The other end of the line goes away, as when the cable is pulled.
    void closeMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

  private:
    static void makeRaw(int fd) {
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    bool pollFor(short events, int timeoutMs) {
        pollfd p{master_, events, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    QTemporaryDir folder_;
    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
    QString slavePath_;
    QByteArray pending_;
};
