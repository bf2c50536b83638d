#pragma once
// The controllers the program talks to: those the last search listed (the device strip's order,
// each with its name), which of them the SDK holds linked, why each link that ended ended, and
// the current controller. This class is the one writer of these facts; it publishes them in the
// device group (currentDevice(): the current id, the linked controllers ascending with their
// names), which every window, dialog and thread reads, and in the state model, which every view
// reads.
//
// A link is the SDK's: read for the listed controllers (pollLinks) on the session's watch timer
// and right after this class changed one; a controller not listed is linked for nobody. A link
// that ends is told with its cause: the operator's unlink, a search that no longer found the
// controller, a search that heard it answer from another address (the link-off goes there, where
// it is), the port closing, or the heartbeat (anything else while the heartbeat is on).
//
// linksChanged is emitted from the event loop when a search changed the links, so that whoever
// searched has left the search before hearing of it; every other change is emitted at once.
// Changes that come while one waits join it, in their order.
//
// GUI thread only.

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

#include "ZRQVErrorCode.h"

class ControllerStateModel;

class ControllerLinks : public QObject {
    Q_OBJECT

  public:
    // Why a link ended.
    enum class EndCause {
        None,               // it has not ended since it was listed
        Operator,           // the operator unlinked it
        Search,             // a search no longer found it
        AnsweredElsewhere,  // a search heard it answer from another address
        Port,               // the local port closed
        Heartbeat,          // it stopped answering the heartbeat
        Unknown,            // the SDK ended it with the heartbeat off
    };

    // What the session does beside a link: lets a controller's checks run again once linked,
    // ends them silently before the operator unlinks it, ends them once its link ended.
    struct Hooks {
        std::function<void(int)> linked;
        std::function<void(int)> unlinking;
        std::function<void(int)> ended;
    };

    ControllerLinks(ControllerStateModel& model, Hooks hooks);
    // Once the links' holder is gone the device group names no linked controller: what it
    // published is nobody's any more.
    ~ControllerLinks() override;

    // The controllers a search found, in the strip's order, each named by its serial number (its
    // id when the SDK knows none). A linked controller the search did not find is unlinked, and
    // so is one it heard answer from another address only (the link-off goes to where it
    // answered); either way the program talks to its old address no longer.
    void setListedControllers(const QVector<int>& ids);
    const QVector<int>& listedControllers() const { return listed; }
    // The name the strip lists the controller under; the last one it was linked under once it
    // left the strip; its id when it was never listed.
    QString name(int deviceId) const;
    // Links a listed controller: the link, then the time stamp added to its outputs through the
    // program's selection writes (what that write gives is not told: the link stands).
    ZRQV_ERRCODE linkController(int deviceId);
    // The operator ends the link; the SDK ends it whatever the controller answers, whose answer
    // is returned.
    ZRQV_ERRCODE unlinkController(int deviceId);
    // The operator gave the linked controller a new id (a unique-id write it confirmed), and the
    // SDK holds its link under newId now, which no search listed. The link ends as the
    // operator's unlink ends it: the link-off goes to the controller under newId, so that no
    // link is held outside the strip, whose next search lists the controller under its new id.
    // The controller's answer to the link-off is returned.
    ZRQV_ERRCODE controllerTookNewId(int deviceId, int newId);
    // Reads the listed controllers' links from the SDK now.
    void pollLinks();
    // The local port closed: every link ended with it.
    void portClosed();
    // Why the controller's link ended last (None while it holds or never ended).
    EndCause whyEnded(int deviceId) const { return endCauses.value(deviceId, EndCause::None); }

    // The current controller (-1: none), read by the sampling threads in every cycle. The caller
    // stopped its run first: a single-device run switches off the current controller's output.
    int currentController() const;
    void setCurrentController(int deviceId);
    // The lowest linked controller, -1 when none is linked.
    int lowestLinkedController() const;
    // The controller that is to be current now: the current one while it is linked, else the
    // lowest linked, -1 when none is linked.
    int nextCurrentController() const;

  signals:
    // Links read from the SDK ended or began, ascending, after the state model and the device
    // group were updated; whyEnded tells each end's cause.
    void linksChanged(const QVector<int>& ended, const QVector<int>& begun);

  private:
    void poll(std::optional<EndCause> cause);
    // The links read now differ from the last look: the model, the device group and
    // linksChanged follow.
    void noteLinks(const QHash<int, QString>& linked, std::optional<EndCause> cause);
    void publishLinks();
    // Emits what waits, unless a search still holds it back.
    void tellChanges();

    ControllerStateModel& stateModel;
    Hooks hooks;
    // The device strip's controllers in its order, their names, and those of them the SDK held
    // linked at the last look.
    QVector<int> listed;
    QHash<int, QString> listedNames;
    QHash<int, QString> polledLinks;
    // Causes of the unlinks under way, and of the links that ended.
    QHash<int, EndCause> unlinking;
    QHash<int, EndCause> endCauses;
    // Changes not yet told, and whether a search holds them back or their emission is queued.
    QVector<int> waitingEnded;
    QVector<int> waitingBegun;
    bool searching = false;
    bool tellQueued = false;
};
