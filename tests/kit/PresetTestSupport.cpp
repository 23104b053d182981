/*
 * Shared helpers for the preset tests: a uniquely named temporary folder, a StoreFixture that
 * builds PresetStore instances over one processor with four test factory presets and paths below
 * that folder, readers of a store's user IDs and touched parameters, favourites edits through
 * changeFavorites, and refusals of chosen file calls through a probe. Two classes run work in
 * forked child processes that talk over pipes. One holds the favourites lock in another process
 * until released. The other runs two writers changing the favourites file back to back. When it
 * hands over, it installs this process's lock-wait probe so that each wait here lets the current
 * holder finish one change.
 */
#include "PresetTestSupport.h"

#include "kit/FavoritesLock.h"
#include "support/MessageLoop.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <string>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace PresetTestSupport
{
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kit-presets-" + juce::Uuid().toDashedString()))
{
    // A unique name: CTest runs test processes side by side, and a "next free name" would race.
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    // Passing false means symbolic links inside are removed without deleting what they point to,
    // which covers links made by moveBehindALink.
    folder.deleteRecursively (false);
}

void settleMessages()
{
    TestSupport::runPendingMessages();
}

void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

void ageFolders (const juce::File& folder)
{
    // Sets the folder and every folder below it to one hour in the past, so any later change
    // inside them gives a clearly newer modification time.
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    folder.setLastModificationTime (anHourAgo);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories))
        entry.getFile().setLastModificationTime (anHourAgo);
}

// Takes raw POSIX mode bits, such as 0 or 0755.
void setMode (const juce::File& file, int mode)
{
    ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode);
}

// Makes a probe folder holding one file, clears its mode to 0 and tries to list it. Mode 0755 is
// put back before deletion so that the delete can enter the folder. Returns true only when the
// listing came back empty.
bool permissionBitsStopListing (const juce::File& scratch)
{
    const auto folder = scratch.getChildFile ("listing-probe-" + juce::Uuid().toDashedString());
    folder.getChildFile ("probe.txt").create();
    setMode (folder, 0);
    const bool listed = juce::RangedDirectoryIterator (folder, false) != juce::RangedDirectoryIterator();
    setMode (folder, 0755);
    folder.deleteRecursively();
    return ! listed;
}

// Values are plain, not normalised: one "Slow" value is -35.5, and "Init" has an empty category.
std::vector<Ashmere::FactoryPreset> testFactoryPresets()
{
    return {
        { "Classic", "Pumping", { { "band_low_depth", 75.0f }, { "band_low_rate", 2.0f }, { "mix", 90.0f } } },
        { "Drift", "Movement", { { "band_mid_sync_mode", 1.0f }, { "band_mid_rate_hz", 3.7f },
                                  { "band_high_rate_hz", 2.0f }, { "xover_low_mid", 180.0f } } },
        { "Slow", "Pumping", { { "band_high_shape", 2.0f }, { "band_high_curve", -35.5f }, { "no_such_parameter", 1.0f },
                               { "xover_mid_high", 3300.0f }, { "link_low_mid", 1.0f } } },
        { "Init", "", { { "output_gain", -3.5f } } },
    };
}

// Keeps flat-list order and keeps only IDs that start with the user prefix.
juce::StringArray userPresetIds (const Ashmere::PresetStore& store)
{
    juce::StringArray ids;
    for (const auto* node : store.flatList)
        if (node->id.startsWith (Ashmere::userPrefix))
            ids.add (node->id);
    return ids;
}

juce::StringArray touchedParameters (const Ashmere::PresetStore& store)
{
    juce::StringArray ids;
    const auto& parameters = store.apvts.processor.getParameters();
    // Stops at the shorter of the processor's parameter list and the store's touched flags,
    // pairing parameter i with flag i.
    for (int i = 0; i < parameters.size() && (size_t) i < store.touched.size(); ++i)
        if (store.touched[(size_t) i].load())
            ids.add (dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID);
    return ids;
}

Ashmere::FavoritesChange writeFavourites (Ashmere::PresetStore& store, const juce::StringArray& ids)
{
    // The edit returns true whatever the list held before. addFavourite instead returns false when
    // the ID is already present.
    return store.changeFavorites ([&ids] (juce::StringArray& list)
    {
        list = ids;
        return true;
    });
}

Ashmere::FavoritesChange addFavourite (Ashmere::PresetStore& store, const juce::String& id)
{
    return store.changeFavorites ([&id] (juce::StringArray& list)
    {
        if (list.contains (id))
            return false;
        list.add (id);
        return true;
    });
}

// Forks a child that opens or creates "favorites.lock" beside the favourites file, takes an
// exclusive flock, answers 'y' or 'n' over the ready pipe, then blocks until the parent closes the
// hold pipe. If creating a pipe or forking fails, the constructor returns early without setting
// held.
FavouritesLockHeldElsewhere::FavouritesLockHeldElsewhere (const juce::File& favourites)
{
    const auto lockPath = favourites.getSiblingFile ("favorites.lock").getFullPathName().toStdString();
    // ready carries one answer byte from child to parent. hold carries no data: the parent closing
    // its write end is the signal for the child to exit.
    int ready[2], hold[2];
    if (::pipe (ready) != 0)
        return;
    if (::pipe (hold) != 0)
    {
        ::close (ready[0]);
        ::close (ready[1]);
        return;
    }

    holder = ::fork();
    if (holder < 0)
    {
        for (const int end : { ready[0], ready[1], hold[0], hold[1] })
            ::close (end);
        return;
    }
    if (holder == 0)
    {
        // Only calls that are safe in a child of a process with threads.
        ::close (ready[0]);
        ::close (hold[1]);
        // The lock belongs to the child's descriptor and lasts until the child exits.
        const int lock = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        char answer = lock >= 0 && ::flock (lock, LOCK_EX) == 0 ? 'y' : 'n';
        (void) ! ::write (ready[1], &answer, 1);
        // Until the parent closes its end.
        (void) ! ::read (hold[0], &answer, 1);
        ::_exit (0);
    }

    ::close (ready[1]);
    ::close (hold[0]);
    char answer = 0;
    // If the child ends before answering, read returns 0 and held becomes false.
    held = ::read (ready[0], &answer, 1) == 1 && answer == 'y';
    ::close (ready[0]);
    // Kept open; release closes it to end the child's blocking read.
    holdOpen = hold[1];
}

FavouritesLockHeldElsewhere::~FavouritesLockHeldElsewhere()
{
    release();
}

// Closes the hold end, then waits for the child, so the lock is gone once release returns. The
// fields are reset, so a second call, including the destructor's, does nothing.
void FavouritesLockHeldElsewhere::release()
{
    if (holdOpen >= 0)
        ::close (holdOpen);
    holdOpen = -1;
    if (holder > 0)
        ::waitpid (holder, nullptr, 0);
    holder = -1;
    held = false;
}

bool moveBehindALink (const juce::File& folder, const juce::File& elsewhere)
{
    const auto moved = elsewhere.getChildFile (folder.getFileName());
    // Moves the folder into elsewhere under the same name, then makes a link at the old path
    // pointing to the moved folder. It stops at the first step that fails and returns false.
    return elsewhere.createDirectory().wasOk() && folder.moveFileTo (moved) && moved.createSymbolicLink (folder, false);
}

namespace
{
// The one instance whose rules the probe applies; a newer instance replaces it.
RefusedFileCalls* activeRefusals = nullptr;

// Returns 0 to let the call go ahead. Otherwise returns EPERM for the first rule whose call
// matches and whose suffixes end both paths, counting each refusal.
int refuseByRule (Ashmere::FileCalls::Call call, const juce::File& from, const juce::File& to)
{
    if (activeRefusals == nullptr)
        return 0;
    for (const auto& rule : activeRefusals->rules)
        if (rule.call == call && from.getFullPathName().endsWith (rule.fromEndsWith) && to.getFullPathName().endsWith (rule.toEndsWith))
        {
            ++activeRefusals->refused;
            return EPERM;
        }
    return 0;
}
} // namespace

RefusedFileCalls::RefusedFileCalls (std::vector<Rule> r)
    : rules (std::move (r))
{
    activeRefusals = this;
    Ashmere::FileCalls::setProbe (refuseByRule);
}

RefusedFileCalls::~RefusedFileCalls()
{
    Ashmere::FileCalls::setProbe (nullptr);
    activeRefusals = nullptr;
}

namespace
{
// A writer's report to the process that started it, and when it was told: in that writer's own
// process, for its wait probe.
int reportsToStarter = -1;
// waitingReport is set per writer, and toldWaiting is reset before each change, so at most one
// waiting byte is sent per change.
char waitingReport = 0;
bool toldWaiting = false;

void tellWaitingOnce()
{
    if (! std::exchange (toldWaiting, true))
        (void) ! ::write (reportsToStarter, &waitingReport, 1);
}

// In the child: toggles "user:Elsewhere <index>" change after change. Reports 'a' + index when it
// holds the lock (handing over: each time, then waits for a byte on `goOn`; else the first time),
// and handing over, 'A' + index when a change of it has to wait for the lock. Ends when `goOn` is
// closed.
[[noreturn]] void changeBackToBack (const juce::File& favourites, int index, bool handingOver, int goOn)
{
    // Only handing-over writers report waiting for the lock.
    Ashmere::FavoritesLockWaitProbe::set (handingOver ? &tellWaitingOnce : nullptr);
    waitingReport = (char) ('A' + index);
    const auto holdingReport = (char) ('a' + index);
    const auto id = "user:Elsewhere " + juce::String (index);
    bool first = true, stopping = false;
    while (! stopping)
    {
        toldWaiting = false;
        // Each change toggles the writer's ID, so the file alternates between containing it and
        // not. The report is written inside the edit, while the lock is held. A handing-over
        // writer then blocks there until the parent sends a byte; end of file means stop.
        Ashmere::changeFavoritesFile (favourites, {}, [&] (juce::StringArray& ids)
        {
            if (ids.contains (id))
                ids.removeString (id);
            else
                ids.add (id);
            if (std::exchange (first, false) || handingOver)
                (void) ! ::write (reportsToStarter, &holdingReport, 1);
            char go = 0;
            if (handingOver)
                stopping = ::read (goOn, &go, 1) != 1;
            return true;
        });
        // The zero-timeout poll is nonzero once the parent has closed goOn, so writers that are
        // not handing over check for the end between changes without blocking.
        pollfd stop { goOn, POLLIN, 0 };
        stopping = stopping || ::poll (&stop, 1, 0) != 0;
    }
    ::_exit (0);
}
} // namespace

FavouritesChangedBackToBack* FavouritesChangedBackToBack::current = nullptr;

// Writers take the report write end and their own goOn read end. The parent keeps the report read
// end and both goOn write ends. started is set only after each writer has sent one report. In
// handing-over mode, handOverOnWait becomes this process's lock-wait probe.
FavouritesChangedBackToBack::FavouritesChangedBackToBack (const juce::File& favourites, bool handOverOnEveryTurn)
    : handingOver (handOverOnEveryTurn)
{
    // Every pipe first, so that each child can close the ends that are not its own.
    int report[2] = { -1, -1 }, goOn[2][2] = { { -1, -1 }, { -1, -1 } };
    // Once a pipe fails, later ones are not made and their ends stay -1, which closeAllBut skips.
    bool piped = ::pipe (report) == 0;
    for (auto& ends : goOn)
        piped = piped && ::pipe (ends) == 0;
    const auto closeAllBut = [&] (std::initializer_list<int> kept)
    {
        for (const int end : { report[0], report[1], goOn[0][0], goOn[0][1], goOn[1][0], goOn[1][1] })
            if (end >= 0 && std::find (kept.begin(), kept.end(), end) == kept.end())
                ::close (end);
    };
    if (! piped)
    {
        closeAllBut ({});
        return;
    }

    for (int i = 0; i < 2; ++i)
    {
        writers[i].process = ::fork();
        if (writers[i].process == 0)
        {
            // Only the file code runs here: the parent's other threads are not in this process.
            closeAllBut ({ report[1], goOn[i][0] });
            reportsToStarter = report[1];
            changeBackToBack (favourites, i, handingOver, goOn[i][0]);
        }
    }
    // The parent must close the report write end; otherwise readReport would never see end of file
    // after both writers exit.
    closeAllBut ({ report[0], goOn[0][1], goOn[1][1] });
    reports = report[0];
    for (int i = 0; i < 2; ++i)
        writers[i].goOn = goOn[i][1];
    if (writers[0].process < 0 || writers[1].process < 0)
        return;

    // Each has held the lock, or waited for it.
    bool reported[2] = { false, false };
    // If a report cannot be read, the constructor returns with started still false.
    while (! (reported[0] && reported[1]))
    {
        const auto writer = readReport();
        if (writer < 0)
            return;
        reported[writer] = true;
    }
    started = true;

    if (handingOver)
    {
        current = this;
        Ashmere::FavoritesLockWaitProbe::set (&handOverOnWait);
    }
}

FavouritesChangedBackToBack::~FavouritesChangedBackToBack()
{
    stop();
}

void FavouritesChangedBackToBack::awaitHolder()
{
    holder();
}

// Returns the writer marked as holding the lock, reading reports until one is marked. Returns -1
// if the report pipe fails or closes.
int FavouritesChangedBackToBack::holder()
{
    for (;;)
    {
        for (int i = 0; i < 2; ++i)
            if (writers[i].holding)
                return i;
        if (readReport() < 0)
            return -1;
    }
}

// Clears the holder's mark and sends it a go byte so it can finish its change. It then reads
// reports until that same writer reports again, either holding or waiting. Reports from the other
// writer read meanwhile still update its mark.
void FavouritesChangedBackToBack::handOver()
{
    const auto writer = holder();
    if (writer < 0)
        return;
    writers[writer].holding = false;
    const char go = 'g';
    if (::write (writers[writer].goOn, &go, 1) != 1)
        return;
    for (auto reported = readReport(); reported >= 0 && reported != writer;)
        reported = readReport();
}

// A static entry point for the wait probe, forwarding to the instance registered in current.
void FavouritesChangedBackToBack::handOverOnWait()
{
    if (current != nullptr)
        current->handOver();
}

// Retries reads interrupted by signals. 'a' + i marks writer i as holding, and 'A' + i only names
// writer i. End of file, an error or any other byte gives -1.
int FavouritesChangedBackToBack::readReport()
{
    char report = 0;
    auto count = ::read (reports, &report, 1);
    while (count < 0 && errno == EINTR)
        count = ::read (reports, &report, 1);
    if (count != 1)
        return -1;
    for (int i = 0; i < 2; ++i)
    {
        if (report == 'a' + i)
            writers[i].holding = true;
        if (report == 'a' + i || report == 'A' + i)
            return i;
    }
    return -1;
}

// Removes the probe first, so this process's own lock waits stop handing over. Closing each goOn
// ends handing-over writers through their read and the others through their poll. Returns true
// only if both writers were forked and exited with status 0. A second call finds no processes and
// returns false.
bool FavouritesChangedBackToBack::stop()
{
    if (current == this)
    {
        Ashmere::FavoritesLockWaitProbe::set (nullptr);
        current = nullptr;
    }

    // A closed pipe tells each to end after the change it is at.
    for (auto& writer : writers)
    {
        if (writer.goOn >= 0)
            ::close (writer.goOn);
        writer.goOn = -1;
    }
    bool endedWell = true;
    for (auto& writer : writers)
    {
        int status = -1;
        // endedWell is checked last, so every writer is still waited for after one has failed.
        endedWell = writer.process > 0 && ::waitpid (writer.process, &status, 0) == writer.process
                    && WIFEXITED (status) && WEXITSTATUS (status) == 0 && endedWell;
        writer.process = -1;
    }
    // Open until both have ended, so that neither is killed writing a report.
    if (reports >= 0)
        ::close (reports);
    reports = -1;
    return endedWell;
}

// Every store path lies below the temporary folder, so each fixture starts empty and is removed
// with that folder.
StoreFixture::StoreFixture()
    : applicationData (temporary.folder.getChildFile ("appdata"))
{
}

std::unique_ptr<Ashmere::PresetStore> StoreFixture::makeStore()
{
    return std::make_unique<Ashmere::PresetStore> (processor.apvts, "Test Maker", "Test Plugin", legacyFolder(),
                                                   testFactoryPresets(), applicationData);
}

// Uses this fixture's processor with the other fixture's legacy folder and application data, so
// both stores share one presets folder and one favourites file.
std::unique_ptr<Ashmere::PresetStore> StoreFixture::makeStoreSharing (const StoreFixture& other)
{
    return std::make_unique<Ashmere::PresetStore> (processor.apvts, "Test Maker", "Test Plugin", other.legacyFolder(),
                                                   testFactoryPresets(), other.applicationData);
}

juce::File StoreFixture::presetsFolder() const
{
    return applicationData.getChildFile ("Test Maker/Test Plugin/Presets");
}

juce::File StoreFixture::legacyFolder() const
{
    return temporary.folder.getChildFile ("legacy");
}

juce::File StoreFixture::favoritesFile() const
{
    return applicationData.getChildFile ("Test Maker/Test Plugin/favorites.xml");
}

float StoreFixture::value (const char* parameterId) const
{
    // The ID must name a parameter in the tree; the normalised value is converted back to its
    // plain range.
    auto* parameter = processor.apvts.getParameter (parameterId);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void StoreFixture::setWithoutGesture (const char* parameterId, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void StoreFixture::setInGesture (const char* parameterId, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (parameterId);
    // Wrapped in a begin and end gesture, unlike setWithoutGesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

void StoreFixture::flushToState()
{
    // Called for its side effect: copyState writes the current parameter values into the state
    // tree. The returned copy is discarded.
    processor.apvts.copyState();
}
} // namespace PresetTestSupport
