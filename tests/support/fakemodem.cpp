/*
 * Plays a GSM modem on the master side of a pseudo-terminal, from a thread that the constructor
 * starts and the destructor joins. Bytes read in run() go to handle(), which gathers them into a
 * command line for answerLine() or, once an AT+CMGS is accepted, into a PDU ended by Ctrl-Z or
 * Esc. Both answer through reply(). Unfinished input is kept in members, so a command may arrive
 * split over several reads. The lists of commands and PDUs are shared with the test's thread under
 * m_mutex.
 */
#include "fakemodem.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// Replaces the C library's usleep in the test program (libgammu calls it through the dynamic
// linker, which finds the program's own first): a pause of 50 ms or more is kept to a
// hundredth of it.
extern "C" int usleep(useconds_t usec)
{
    constexpr useconds_t kPause = 50000;
    // 400 ms becomes 4 ms and exactly 50 ms becomes 0.5 ms, while 49 ms is slept in full.
    if (usec >= kPause)
        usec /= 100;
    // nanosleep() rejects a nanosecond part of a full second or more, hence the split: 1,500,000
    // µs left after the division gives 1 s and 500,000,000 ns.
    timespec left{time_t(usec / 1000000), long(usec % 1000000) * 1000};
    // An interrupted nanosleep() writes the time still to go into its second argument, so the loop
    // finishes the pause instead of starting it again.
    while (nanosleep(&left, &left) != 0) {
        if (errno != EINTR)
            return -1;
    }
    return 0;
}

namespace tvtest {

namespace {
constexpr char kCtrlZ = 0x1a;
constexpr char kEsc = 0x1b;
} // namespace

FakeModem::FakeModem(Mode mode, const QString &model) : m_mode(mode), m_model(model)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return;
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        ::close(m_master);
        // Back to -1, so that isOpen() reports the failure and the destructor does not close the
        // descriptor a second time.
        m_master = -1;
        return;
    }
    char name[128] = {};
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Holding the other side open keeps the terminal alive between the program's connections,
    // and making it raw stops the line discipline from echoing our answers back to us.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slaveKeep >= 0) {
        termios t{};
        if (tcgetattr(m_slaveKeep, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_slaveKeep, TCSANOW, &t);
        }
    }
    // Started last, when the descriptors are set and every member is initialised, including those
    // declared after m_thread.
    m_thread = std::thread([this] { run(); });
}

FakeModem::~FakeModem()
{
    // The thread must have ended before the descriptors are closed, or it could poll a number that
    // is closed or already reused.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    if (m_master >= 0)
        ::close(m_master);
}

QStringList FakeModem::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

QList<QByteArray> FakeModem::pdus() const
{
    std::lock_guard lock(m_mutex);
    return m_pdus;
}

void FakeModem::run()
{
    char buf[512];
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // The 20 ms limit lets the loop look at m_stop again when no bytes arrive, which keeps the
        // destructor's join short.
        const int r = ::poll(&p, 1, 20);
        if (r <= 0 || !(p.revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0)
            handle(QByteArray(buf, int(n)));
    }
}

void FakeModem::reply(const QByteArray &text)
{
    // Only the output is suppressed: in silent mode the commands are still read and recorded.
    if (m_mode == Mode::Silent)
        return;
    // write() may take only part of the text, so the rest is sent from where it stopped.
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_master, text.constData() + done, size_t(text.size() - done));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        done += n;
    }
}

void FakeModem::handle(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (m_inPdu) {
            if (c == kCtrlZ || c == kEsc) {
                if (m_echo)
                    reply(QByteArray(1, c));
                m_inPdu = false;
                const QByteArray pdu = m_pending.trimmed();
                m_pending.clear();
                // Esc abandons the message: the modem answers OK and the PDU is not recorded.
                if (c == kEsc) {
                    reply("\r\nOK\r\n");
                    continue;
                }
                {
                    std::lock_guard lock(m_mutex);
                    m_pdus.append(pdu);
                }
                // The announced length counts the octets after the SMSC part.
                bool ok = false;
                const int smscOctets = pdu.left(2).toInt(&ok, 16);
                // The size in octets, less the length octet and the SMSC octets it announces: 48
                // hex digits starting with 08 give 24 - 1 - 8 = 15, which must equal the number in
                // AT+CMGS=15.
                const int tpduOctets = int(pdu.size() / 2) - 1 - smscOctets;
                // The PDU is already recorded here, so pdus() also holds refused ones. In the
                // accepting branch the counter is raised first and the remainder applies only to
                // the number sent: 1 for the first message, 0 for the 256th.
                if (m_mode == Mode::RefuseSend)
                    reply("\r\n+CMS ERROR: 500\r\n");
                else if (!ok || pdu.size() % 2 != 0 || tpduOctets != m_cmgsLength)
                    reply("\r\n+CMS ERROR: 304\r\n");
                else
                    reply(QByteArray("\r\n+CMGS: ") + QByteArray::number(++m_reference % 256) +
                          "\r\n\r\nOK\r\n");
                continue;
            }
            if (m_echo)
                reply(QByteArray(1, c));
            m_pending.append(c);
            continue;
        }
        if (m_echo && m_mode != Mode::Silent)
            reply(QByteArray(1, c));
        if (c == '\r') {
            const QByteArray line = m_pending.trimmed();
            m_pending.clear();
            if (!line.isEmpty())
                answerLine(line);
        } else if (c != '\n' && c != kEsc && c != kCtrlZ) {
            // CR alone ends a command. LF, Esc and Ctrl-Z outside a PDU are dropped so that they
            // do not get into the next command.
            m_pending.append(c);
        }
    }
}

void FakeModem::answerLine(const QByteArray &line)
{
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the upper-casing below, so commands() shows the case the program sent.
        m_commands.append(QString::fromLatin1(line));
    }
    const QByteArray cmd = line.toUpper();
    auto ok = [this](const QByteArray &body = {}) {
        reply(body.isEmpty() ? QByteArray("\r\nOK\r\n") : "\r\n" + body + "\r\n\r\nOK\r\n");
    };
    if (cmd == "AT" || cmd == "ATZ" || cmd == "AT&F" || cmd.startsWith("AT+CMEE=") || cmd == "AT+CMGF=0" ||
        cmd.startsWith("AT+CSMP=") || cmd == "AT+CFUN=1")
        ok();
    else if (cmd == "AT+CSCS=?")
        ok("+CSCS: (\"IRA\",\"GSM\",\"UCS2\")");
    else if (cmd == "AT+CSCS?")
        ok("+CSCS: \"" + m_charset + "\"");
    else if (cmd.startsWith("AT+CSCS=\"") && cmd.endsWith("\"")) {
        // The prefix up to the opening quote has 9 characters and the closing quote is the tenth
        // to leave out: AT+CSCS="UCS2" has 14, so 4 are taken from position 9.
        m_charset = cmd.mid(9, cmd.size() - 10);
        ok();
    } else if (cmd == "ATE0" || cmd == "ATE1") {
        // The echo of this command has already gone out byte by byte, so the change takes effect
        // from the next byte received.
        m_echo = cmd == "ATE1";
        ok();
    } else if (cmd == "AT+CGMI" || cmd == "AT+GMI")
        ok("TVCOM");
    else if (cmd == "AT+CGMM" || cmd == "AT+GMM")
        ok(m_model.toLatin1());
    else if (cmd == "AT+CGMR" || cmd == "AT+GMR")
        ok("V1.0.3");
    else if (cmd == "AT+CGSN" || cmd == "AT+GSN")
        ok("356938035643809");
    else if (cmd == "AT+CPIN?")
        ok("+CPIN: READY");
    else if (cmd == "AT+CMGF=?")
        ok("+CMGF: (0,1)");
    else if (cmd == "AT+CSCA?")
        ok("+CSCA: \"+8613800100500\",145");
    else if (cmd.startsWith("AT+CMGS=")) {
        // The command is recorded and echoed by now, but the sender waits for a "> " prompt that
        // does not come.
        if (m_mode == Mode::SilentAtSend) {
            m_mode = Mode::Silent;
            return;
        }
        bool good = false;
        m_cmgsLength = cmd.mid(8).toInt(&good);
        if (!good || m_cmgsLength <= 0) {
            reply("\r\nERROR\r\n");
            return;
        }
        m_inPdu = true;
        m_pending.clear();
        reply("\r\n> ");
    } else
        reply("\r\nERROR\r\n");
}

} // namespace tvtest
