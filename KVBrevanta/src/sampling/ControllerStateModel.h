#pragma once
// What the program holds true of each controller, judged once and read by every view: whether
// it is linked, whether its frames are checked against their CRC, whether it restarted, and for
// each data channel whether what a view shows of it is live, held after the operator's stop, or
// nothing (the views' "NoData" and their plots' no-data note).
//
// The acquisition session owns the model and is its one writer: the links it reads from the SDK
// for the controllers the device strip lists, the runs it starts and stops, the batches it shows
// (their channels), the silence and sample-gap watches (a controller or one of its channels
// silent, a restart), the checks of what the program had set (set-up in progress) and the SDK's
// frame check. The device page, the MATH page, the sub-windows, the large display, the frequency
// dialog and the log pane read it and follow its signals; none of them decides on its own
// whether a controller is linked or a value live, nor keeps a copy of it.
//
// A channel is live while its controller is linked and asked to send it (the operator's output
// selection), streams in the run that is on, has not fallen silent, is not being set up again
// (after a restart, what the program had set may be gone: a value computed by a lost setting would
// pass for the page's), and the channel came in the run and has not stopped coming: a channel stops
// only when it has been missing for the silence watch's time while its controller still streams
// (probe 2's values on the synchronous MATH page come as probe 1's position 2, and a batch or two
// without them while the pair is set up again is no stop). The operator's stop holds the values
// that were live then: they stand as the last measured, not as live. Any other end of a run
// (another current controller, a search, the port closed, a page left), a lost link and a silence
// leave nothing to show: a value shown then would pass for one the controller still sends.
//
// GUI thread only; the session hands it what the sampling thread saw through the GUI thread.

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include "ZRQVProtocolImpl.h"

class ControllerStateModel : public QObject {
    Q_OBJECT

  public:
    static constexpr int kChannels = 14;

    // How the SDK reads a controller's frames (the SDK's own judgement, see there).
    using FrameCheck = ZRQVProtocolImpl::FrameCheck;

    // What a view shows of one channel of one controller.
    enum class Value {
        None,  // nothing: "NoData", and the plot's no-data note
        Live,  // the values come now
        Held,  // the operator stopped the run: the last values stand
    };

    // Why a controller's values do not come now.
    enum class Quiet {
        None,      // they come, or are awaited from the run that is on
        NotRun,    // no run has read it since it was linked
        Stopped,   // the operator stopped the run
        RunEnded,  // the run ended for another reason
        Silent,    // it delivered nothing for a while during the run
        Unlinked,  // not linked, or no longer listed
    };

    struct Controller {
        QString name;  // as the device strip lists it (empty before it was listed)
        bool linked = false;
        FrameCheck check = FrameCheck::Unknown;
        bool inRun = false;  // one of the controllers of the run that is on
        Quiet quiet = Quiet::NotRun;
        quint16 liveChannels = 0;    // channel bits that came in the run and still come
        quint16 silentChannels = 0;  // channel bits that came in the run and stopped coming
        quint16 heldChannels = 0;    // channel bits whose last values stand after the stop
        // The channels the controller is asked to send (its output-data selection, as the
        // program's selection writes and reads left it); all until it is known. A channel not
        // among them has no value to show, and its absence is no stop.
        quint16 selectedChannels = 0xFFFF;
        quint32 restarts = 0;  // restarts recognised since the program started
        // Checks of what the program set on it (after a restart, at a MATH start, after a
        // silence) under way; no value is live meanwhile.
        int settingUp = 0;
        // The frame-check judgements said (frameCheckJudged) during the present link, one bit
        // per FrameCheck value; Failing's is cleared when Checked is said after it.
        quint8 checksSaid = 0;
    };

    explicit ControllerStateModel(QObject* parent = nullptr);

    // ---- What the views read --------------------------------------------------------------
    Controller controller(int deviceId) const;
    Value value(int deviceId, int channel) const;
    bool isLive(int deviceId, int channel) const { return value(deviceId, channel) == Value::Live; }
    // Live or held: a view may show the last value it got of the channel.
    bool hasValue(int deviceId, int channel) const {
        return value(deviceId, channel) != Value::None;
    }
    bool isLinked(int deviceId) const;
    // The name the strip lists it under, or its id when it was never listed.
    QString name(int deviceId) const;
    // The linked controllers, ascending.
    QVector<int> linkedControllers() const;
    // The bits of the channels present in a batch's columns.
    template <typename Batch>
    static quint16 channelsOf(const Batch& batch) {
        quint16 bits = 0;
        for (int channel = 0; channel < kChannels; ++channel) {
            if (!batch.column(channel).isEmpty()) {
                bits |= static_cast<quint16>(1u << channel);
            }
        }
        return bits;
    }

    // ---- What feeds it --------------------------------------------------------------------
    // The controllers linked and listed now, with their names; every other one is unlinked.
    void setLinkedControllers(const QHash<int, QString>& linked);
    // A run starts for these controllers: nothing of an earlier run stays; theirs are awaited.
    void runStarted(const QVector<int>& deviceIds);
    // The run ended: by the operator's stop its live values stand, otherwise none.
    void runStopped(bool byOperator);
    // A batch of the controller was shown, with these channels; rows of no channel say nothing.
    // The channels join those that come; a channel that had stopped comes again.
    void noteBatch(int deviceId, quint16 channels);
    // The controller delivered nothing for a while during the run.
    void noteSilent(int deviceId);
    // These channels of the controller came in the run and have been missing for a while, while
    // the controller still delivers.
    void noteChannelsSilent(int deviceId, quint16 channels);
    // The controller restarted (its sample numbers started again near 0, or, where its stream
    // carries no numbers, it came back from a silence): said once per recognition.
    void noteRestarted(int deviceId);
    // A check of what the program set on the controller begins, and one ends (what it set is in
    // place again, or could not be set: the log pane says so, and the values come as they are).
    // While any is under way, no value of the controller is live; the values shown after it are
    // those that come after it.
    void noteSettingUp(int deviceId);
    void noteSetUp(int deviceId);
    // Every check was dropped (the port closes or changes).
    void noteAllSetUp();
    // The SDK's judgement of its frames now.
    void noteFrameCheck(int deviceId, FrameCheck check);
    // The controller is asked to send these channels from now on (its output-data selection).
    // A channel dropped from it is neither live nor silent any longer; one added is live once it
    // comes.
    void noteSelection(int deviceId, quint16 channels);

  signals:
    // Anything of the controller that a view shows changed: its link, why it is quiet, or the
    // channels that are live or held.
    void changed(int deviceId);
    // The controller is linked again, or no longer (setLinkedControllers).
    void linkChanged(int deviceId, bool linked);
    void restarted(int deviceId);
    // The SDK judged the controller's frames so: Unchecked once per link, Failing whenever its
    // frames begin to fail, Checked when they hold again after that.
    void frameCheckJudged(int deviceId, ControllerStateModel::FrameCheck check);
    // Channels that came in the run stopped coming while the controller still streams, and
    // channels said stopped came again (each said once per stop).
    void channelsStopped(int deviceId, quint16 channels);
    void channelsBack(int deviceId, quint16 channels);

  private:
    // Stores next as the controller's state and says what changed.
    void update(int deviceId, const Controller& next);

    QHash<int, Controller> controllers;
};

Q_DECLARE_METATYPE(ControllerStateModel::FrameCheck)
