// The production page: connect to a box, configure it, test it, reboot it.
// Every operation is a button handler that runs one or two blocking
// exchanges over the link and then updates the page.
#pragma once

#include "config/production_counters.h"
#include "config/read_back.h"
#include "link/held_record.h"
#include "dialog/property_sheet.h"
#include "ledger/ledger.h"
#include "production/awaited_link.h"
#include "production/deferred_unit_write.h"
#include "production/line_mode.h"
#include "production/unit_write_watch.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Station;

// Where the page stands with the box of the current cycle.
enum class PageState {
    Idle,                 // no link: Connect offered, Browse allowed
    PasswordPending,      // link open, the box refused the password: Connect sends it again
    Connected,            // link open, logged in: the box's operations offered
    ConnectedWithoutLink, // the model could not be read after the login: operations offered, link closed
};
// A short stable name for records ("password_pending").
const char* PageStateName(PageState state);

class CConfigPage : public CPropertyPage {
public:
    explicit CConfigPage(Station& station);
    ~CConfigPage() override;

    // The sheet, told once its window exists: every link-state message goes there.
    void SetLinkStateTarget(CWnd* target) { m_linkStateTarget = target; }
    // With 0, shows the connection fields and switches from the station settings.
    int ReloadConnectionFields(int flag);
    // The counter switches the window's close request applies.
    ::CounterSwitches CounterSwitches() const { return {m_autoMac, m_autoIp, m_autoProductId}; }
    // Tells the operator of per-unit values that cannot be saved.
    UnitWriteWatch& UnitWrites() { return m_unitWrites; }
    // Writes the serial number entered last, and its MAC address, if they
    // still wait for the operator's pause.
    void FlushSerialEntry() { m_serialWrite.Flush(); }
    // Runs the counters of one moment (disconnect and reboot: the IP switch;
    // the window's close: all three) if a configured unit waits, and records
    // what moved, with the event that ends the cycle if any, in one commit;
    // a failed write is told to the operator.
    void ApplyCounters(const ::CounterSwitches& switches, std::optional<LedgerEvent> cycleEnd = std::nullopt);

    // The production ledger that records every box cycle; none: nothing is
    // recorded. The page shows beside its status line how the ledger is doing.
    void SetLedger(Ledger* ledger);

    // From now on a complete serial number scanned while idle runs the box's
    // whole cycle, which ends as end says.
    void EnableLineMode(LineEnd end);
    struct LineTally {
        int good = 0;
        int stopped = 0;
    };
    const LineTally& LineCounts() const { return m_lineTally; }

    PageState State() const;

    void SetConnectedState(bool connected);
    // clear: empty the per-unit fields; otherwise show the record's IP and the batch number.
    void ShowUnitValues(bool clear);
    void ClearSelfTestFields();

    // Button handlers.
    void OnConnect();
    void OnDisconnect();
    void OnConfigure();
    void OnReboot();
    void OnSelfTest();
    void OnTelnet();
    void OnUpgradeMtd();
    void MakeSerialNumber();

protected:
    bool OnInitDialog() override;
    bool OnKillActive() override;
    void OnCommand(int id, int code) override;

private:
    enum class LoginMode { WithModelQuery, LoginOnly };
    // Checks the inputs, connects unless a password is pending and logs in;
    // true once the box accepted the password.
    bool Login(LoginMode mode);
    void LoginOnly() { Login(LoginMode::LoginOnly); }
    void QueryModel();
    void OnSerialChanged();

    // The ways back to idle (disconnect, reboot, a failed exchange) differ
    // only in these.
    struct IdleReturn {
        bool resetTelnetCaption = true;
        bool resetUpgradeCaption = false;
        bool clearModel = false;
        LPARAM reloadBasicPage = 0;
        // Shown once the page is idle, before the main window is told.
        const char* notice = nullptr;
    };
    // Closes the link, resets the page and tells the main window.
    void ReturnToIdle(const IdleReturn& how);
    // A failed exchange: back to idle, then the failure is shown and recorded.
    void LinkFailed(const IdleReturn& how, const char* message);
    void FetchUpgradeInfo();

    // Read-back: what the box holds, from its self-test, against the record
    // this cycle's last successful configure sent it (none without one); the
    // verdict beside the status line, and a box when the identity differs.
    std::optional<ReadBack> ReadBackOf(ModelFamily family, std::span<const uint8_t> heldWire) const;
    void TellReadBack(const ReadBack& readBack);
    void ShowReadBackVerdict(const ReadBack& readBack);
    // The box cycle ends: nothing more to compare, no verdict shown.
    void EndReadBack();

    // Line mode: the scan ended (Enter or a pause); the box's cycle; what the
    // operator reads beside the status line and in the result area.
    void OnScanEnded();
    void RunLineCycle(const std::string& serial);
    void ShowLineNote(const QString& text, bool trouble = false);
    enum class LineResult { Running, Good, Stopped };
    void ShowLineResult(LineResult result, const QString& text);

    // Ends the link; a box of unknown model was taken for family 1 only for
    // as long as its link lasted.
    void CloseLink();
    // The box's model could not be read and the station took it for a family 1
    // box, but the loaded file is for another family: nothing may be sent.
    bool UnknownBoxOnForeignFile() const;

    void SetStatus(const char* text);
    void SetCaption(int id, const char* text);
    void PostLinkState(WPARAM browseAllowed, LPARAM reloadBasicPage);
    int PageBox(const QString& text, unsigned icon);
    // Never change what the page does: the ledger reports its own troubles.
    void Record(LedgerEvent event);
    void Record(std::vector<LedgerEvent> events);
    // How a message reaches the operator: the framework's application box, or
    // the page's own box without an icon, with the warning or the stop icon.
    enum class Box { Application, Page, PageWarning, PageStop };
    // Records the event and shows its message in box: the ledger holds the
    // very text the operator read.
    void Tell(LedgerEvent event, Box box = Box::Application);
    // The event of an exchange step that failed just now: the message, why
    // the link failed and where the page stood.
    LedgerEvent LinkFailureNow(const char* message) const;
    // The duplicate identity guard: true when the box may be configured with
    // these values (they are new, or the operator confirmed them).
    bool IdentityMayBeSent(const std::string& serial, const std::string& mac, const std::string& ip);
    // An address of the file in an address control, which shows a malformed
    // one only in part.
    struct PartlyShownAddress {
        const char* key;
        std::string given;
        std::string shown; // what the control made of it
    };
    // Puts the file's address of key into the address control id.
    std::optional<PartlyShownAddress> ShowFileAddress(int id, const char* key, const char* given);
    // False, and the operator told, when ip is what the control made of a
    // malformed address: it is not the file's, and nothing may use it.
    static bool IsTheFilesAddress(const std::optional<PartlyShownAddress>& partly, const std::string& ip);
    // The record's IpAddr in the address control.
    void ShowUnitIp();
    // Configure's own refusals, each told to the operator: false when nothing may be sent.
    // A serial number whose check byte is wrong names a wrong MAC address.
    bool SerialPassesItsCheck(const std::string& serial);
    // With the IP counter on, ip is taken in the file for this box; another
    // station took it since the login: the page offers the file's next address.
    bool UnitIpTakenForThisBox(const std::string& ip);

    // The configure event, recorded before the record goes out; false when
    // [ledger] Required=1 and it cannot be recorded durably (the operator is told).
    bool RecordConfigure(LedgerEvent event);

    // Beside the status line: nothing while the ledger records as it should.
    void ShowLedgerState(LedgerState state, const QString& detail);
    // How long the operation has kept the page waiting for the box, and
    // against what bound, beside the status line.
    void ShowTimeWaited(const std::optional<WaitShown>& shown);
    // Events that cannot be recorded here are told once per episode: once
    // when they go to the shared ledger instead, again whenever they are lost.
    void TellLedgerTrouble(LedgerState state, const QString& detail);
    // How far the guard's last answer could see, in the same place when no
    // wait is shown; nothing once it could ask the shared ledger again.
    void ShowGuardReach(const DuplicateAnswer& answer);

    Station& m_station;
    AwaitedLink m_link;
    QPointer<QLabel> m_timeWaited;
    QPointer<QLabel> m_ledgerNotice;
    QPointer<QLabel> m_readBackVerdict;
    // The record this cycle's last successful configure sent; none until one succeeded.
    std::optional<SentRecord> m_sentRecord;
    // Line mode: on when it has an end; a cycle is running; the scan's pause.
    std::optional<LineEnd> m_lineEnd;
    bool m_lineCycle = false;
    std::unique_ptr<Alarm> m_scanPause;
    QPointer<QLabel> m_lineNote;
    QPointer<QLabel> m_lineResult;
    LineTally m_lineTally;
    QPointer<QLabel> m_guardReach;
    Ledger* m_ledger = nullptr;
    // The ledger trouble last told; none once the ledger records again.
    std::optional<LedgerState> m_ledgerTold;
    // The address typed for the box of the current cycle.
    std::string m_boxAddress;
    // The file's addresses the address controls show only in part.
    std::optional<PartlyShownAddress> m_partlyShownBoxIp;
    std::optional<PartlyShownAddress> m_partlyShownUnitIp;
    CWnd* m_linkStateTarget = nullptr;
    bool m_authPending = false;
    // Counter switches; the ID switch never turns on.
    bool m_autoMac = false;
    bool m_autoIp = false;
    bool m_autoProductId = false;
    UnitWriteWatch m_unitWrites;
    DeferredUnitWrite m_serialWrite;
    // The loaded file's family while a box that could not report its model is
    // taken for a family 1 box.
    std::optional<ModelFamily> m_fileFamily;
};
