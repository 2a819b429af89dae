/*
 * Sends text messages through a GSM modem by way of libgammu, over one connection at a time.
 * Connecting configures a state machine, opens the port under a time limit and keeps the result in
 * m_state; sending encodes the text into parts and submits them one by one, waiting for the
 * modem's status after each. One mutex covers the state and the limits, so a call from another
 * thread waits until a running connect or send is over. A timeout while sending drops the
 * connection.
 */
#include "core/devices/smsgammu.h"
#include "core/base/error.h"

#include <gammu.h>

#include <QByteArray>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace tv::sms {

namespace {

QString gammuMessage(GSM_Error e)
{
    return QString::fromUtf8(GSM_ErrorString(e));
}

// gammu's text buffers: UCS-2 big-endian, ended by two zero bytes.
std::vector<unsigned char> toGammuText(const QString &text)
{
    std::vector<unsigned char> out;
    out.reserve(size_t(text.size()) * 2 + 2);
    for (const QChar c : text) {
        out.push_back(static_cast<unsigned char>(c.unicode() >> 8));
        out.push_back(static_cast<unsigned char>(c.unicode() & 0xff));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Copies the encoded number into one of gammu's fixed arrays. capacity counts bytes, the two
// closing zero bytes included: 11 digits need 11 * 2 + 2 = 24. A text that doesn't fit throws
// before anything is written.
void setGammuText(unsigned char *dest, size_t capacity, const QString &text)
{
    const auto encoded = toGammuText(text);
    if (encoded.size() > capacity)
        throw Error(QStringLiteral("号码太长"));
    std::memcpy(dest, encoded.data(), encoded.size());
}

// Aborts the modem operation running on the calling thread when it outlasts its limit.
class Watchdog {
public:
    Watchdog(GSM_StateMachine *sm, std::chrono::milliseconds limit)
    {
        m_thread = std::thread([this, sm, limit] {
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wakeups and an operation that ends before this thread
            // gets here: m_done is then already set. false means the limit passed with m_done
            // still unset.
            if (!m_cv.wait_for(lock, limit, [this] { return m_done; })) {
                m_fired = true;
                GSM_AbortOperation(sm);
            }
        });
    }
    // Joining means that no abort can arrive after the scope has ended, so the state machine may
    // be used or freed from there on.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    bool fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace

struct GammuDevice::State {
    GSM_StateMachine *sm = nullptr;
    // Set by the send-status callback: -1 while waiting, 0 sent, anything else refused.
    int sendStatus = -1;

    ~State()
    {
        // A failed attempt can leave a machine without a connection. A live connection has to be
        // terminated before the machine is freed.
        if (sm) {
            if (GSM_IsConnected(sm))
                GSM_TerminateConnection(sm);
            GSM_FreeStateMachine(sm);
        }
    }
};

GammuDevice::GammuDevice() : GammuDevice(Limits{}) {}
GammuDevice::GammuDevice(Limits limits) : m_limits(limits) {}
GammuDevice::~GammuDevice()
{
    std::lock_guard lock(m_mutex);
    closeLocked();
}

bool GammuDevice::connected() const
{
    std::lock_guard lock(m_mutex);
    return m_state != nullptr;
}

GammuDevice::Limits GammuDevice::limits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

void GammuDevice::setLimits(Limits limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

void GammuDevice::closeLocked()
{
    m_state.reset();
}

void GammuDevice::disconnect()
{
    std::lock_guard lock(m_mutex);
    closeLocked();
}

QString GammuDevice::connect(const QString &port, int baud)
{
    std::lock_guard lock(m_mutex);
    // The old connection goes first, so the device is disconnected if the new attempt then fails.
    closeLocked();
    if (port.trimmed().isEmpty())
        throw Error(QStringLiteral("没有设置短信设备的串口"));

    // Local until everything has worked: each throw below frees the machine through ~State and
    // leaves m_state null.
    auto state = std::make_unique<State>();
    state->sm = GSM_AllocStateMachine();
    if (!state->sm)
        throw Error(QStringLiteral("短信设备连接失败!"));

    GSM_SetDebugGlobal(FALSE, GSM_GetDebug(state->sm));
    // TENVORA_GAMMU_DEBUG set: gammu's trace of the modem dialogue goes to stderr.
    const bool trace = qEnvironmentVariableIsSet("TENVORA_GAMMU_DEBUG");

    GSM_Config *cfg = GSM_GetConfig(state->sm, 0);
    // No configuration file: gammu's defaults, then our port and speed.
    GSM_Error e = GSM_ReadConfig(nullptr, cfg, 0);
    if (e != ERR_NONE && e != ERR_USING_DEFAULTS)
        throw Error(QStringLiteral("短信设备连接失败: %1").arg(gammuMessage(e)));
    std::free(cfg->Device);
    cfg->Device = strdup(port.trimmed().toLocal8Bit().constData());
    std::free(cfg->Connection);
    // The speed is part of the connection name: 9600 gives "at9600", and zero or a negative value
    // gives "at115200".
    cfg->Connection = strdup(QByteArray("at" + QByteArray::number(baud > 0 ? baud : 115200)).constData());
    std::strcpy(cfg->Model, "at");
    cfg->SyncTime = FALSE;
    cfg->LockDevice = FALSE;
    cfg->StartInfo = FALSE;
    cfg->UseGlobalDebugFile = FALSE;
    std::strcpy(cfg->DebugLevel, trace ? "textall" : "nothing");
    GSM_SetConfigNum(state->sm, 1);

    // One limit for the whole dialogue of connecting and asking for the model.
    char model[GSM_MAX_MODEL_LENGTH + 1] = {};
    {
        Watchdog dog(state->sm, m_limits.connect);
        e = GSM_InitConnection_Log(
            state->sm, 1, [](const char *text, void *) { std::fputs(text, stderr); }, nullptr);
        if (e == ERR_NONE)
            e = GSM_GetModel(state->sm, model);
        // An expired limit wins over whatever the calls returned, so an aborted dialogue is
        // reported as a timeout.
        if (dog.fired())
            e = ERR_TIMEOUT;
    }
    if (e != ERR_NONE)
        throw Error(QStringLiteral("短信设备连接失败: %1").arg(gammuMessage(e)));
    QString chip = QString::fromLatin1(model).trimmed();
    if (chip.isEmpty())
        chip = QStringLiteral("GSM");

    // The callback keeps a raw pointer to the State. Moving the unique_ptr into m_state below
    // doesn't move the object itself, so the pointer stays good.
    GSM_SetSendSMSStatusCallback(
        state->sm,
        [](GSM_StateMachine *, int status, int, void *data) {
            static_cast<State *>(data)->sendStatus = status;
        },
        state.get());

    m_state = std::move(state);
    return chip;
}

void GammuDevice::send(const QString &number, const QString &text)
{
    std::lock_guard lock(m_mutex);
    if (!m_state)
        throw Error(QStringLiteral("短信设备没有连接"));
    if (!isValidMobileNumber(number))
        throw Error(QStringLiteral("手机号码不对"));
    GSM_StateMachine *sm = m_state->sm;

    auto units = toGammuText(text);
    GSM_MultiPartSMSInfo info;
    GSM_ClearMultiPartSMSInfo(&info);
    info.EntriesNum = 1;
    info.UnicodeCoding = TRUE;
    info.Entries[0].ID = SMS_ConcatenatedTextLong;
    info.Entries[0].Buffer = units.data();
    // Fifty messages: too large for a worker thread's stack.
    auto multi = std::make_unique<GSM_MultiSMSMessage>();
    GSM_MultiSMSMessage &parts = *multi;
    GSM_Error e = GSM_EncodeMultiPartSMS(GSM_GetDebug(sm), &info, &parts);
    // The buffer belongs to the vector units; it is detached so that gammu's cleanup doesn't free
    // it.
    info.Entries[0].Buffer = nullptr;
    GSM_FreeMultiPartSMSInfo(&info);
    // gammu stops at its part limit and drops the rest of a longer text: refuse it whole.
    qsizetype carried = 0;
    // Lengths are compared in UTF-16 units: a text of 100 units split into 67 and 33 adds up and
    // passes, while a smaller sum means something was left out.
    for (int i = 0; i < parts.Number; ++i)
        carried += parts.SMS[i].Length;
    if (e != ERR_NONE || parts.Number <= 0 || carried != text.size())
        throw Error(QStringLiteral("短信内容太长"));

    const QString to = number.trimmed();
    for (int i = 0; i < parts.Number; ++i) {
        GSM_SMSMessage &sms = parts.SMS[i];
        // Location 1: gammu asks the modem for the SIM card's service centre.
        sms.SMSC.Location = 1;
        setGammuText(sms.Number, sizeof sms.Number, to);
        sms.PDU = SMS_Submit;

        // Without the reset, the 0 left by the previous part would end the wait below at once and
        // count as success.
        m_state->sendStatus = -1;
        bool timedOut = false;
        {
            Watchdog dog(sm, m_limits.perPart);
            const auto deadline = std::chrono::steady_clock::now() + m_limits.perPart;
            e = GSM_SendSMS(sm, &sms);
            // A successful GSM_SendSMS isn't the end: the status comes through the callback while
            // the modem is being read, so the loop reads until it changes.
            while (e == ERR_NONE && m_state->sendStatus == -1) {
                if (dog.fired() || std::chrono::steady_clock::now() >= deadline) {
                    timedOut = true;
                    break;
                }
                GSM_ReadDevice(sm, TRUE);
            }
            // The watchdog can also fire inside GSM_SendSMS; if that then returns an error, the
            // loop is skipped.
            timedOut = timedOut || dog.fired();
        }
        // Checked only after the watchdog's scope, because closing frees the machine that its
        // thread refers to.
        if (timedOut) {
            // A modem that stopped answering is given up; the next connection starts afresh.
            closeLocked();
            throw Error(QStringLiteral("短信设备没有应答"));
        }
        if (e != ERR_NONE)
            throw Error(QStringLiteral("短信发送失败: %1").arg(gammuMessage(e)));
        if (m_state->sendStatus != 0)
            throw Error(QStringLiteral("短信发送失败"));
    }
}

} // namespace tv::sms
