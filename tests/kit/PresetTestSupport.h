#pragma once

#include "engine/PluginProcessor.h"
#include "kit/FileCalls.h"
#include "kit/PresetStore.h"

#include <memory>
#include <vector>
#include <sys/types.h>

namespace PresetTestSupport
{
// A uniquely named folder under the system's temporary folder, removed with everything in it.
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File folder;
};

// Runs the message loop until no message is waiting, so posted jobs have finished.
void settleMessages();

void writeText (const juce::File& file, const juce::String& text);

// Puts `folder` and every folder below it an hour back, as folders look that nobody touched lately.
void ageFolders (const juce::File& folder);

void setMode (const juce::File& file, int mode);

// Moves `folder` into `elsewhere` and leaves a symbolic link to it where it was.
bool moveBehindALink (const juce::File& folder, const juce::File& elsewhere);

// Root (as in many containers) lists a folder whatever its permission bits say.
bool permissionBitsStopListing (const juce::File& scratch);

// A small factory list with presets in two categories and one without a category; the values
// include skewed ranges away from and at their defaults, and choice and switch parameters.
std::vector<Ashmere::FactoryPreset> testFactoryPresets();

// The identifiers of the user presets in the flat list, in its order.
juce::StringArray userPresetIds (const Ashmere::PresetStore& store);

// The identifiers of the parameters the store marks as touched, in the processor's order.
juce::StringArray touchedParameters (const Ashmere::PresetStore& store);

// Makes the favourites file hold `ids`, as the plug-in writes it.
Ashmere::FavoritesChange writeFavourites (Ashmere::PresetStore& store, const juce::StringArray& ids);

// "Add to favorites" for `id`, made to the list on disk as the menu makes it.
Ashmere::FavoritesChange addFavourite (Ashmere::PresetStore& store, const juce::String& id);

// Another process holding the lock on the favourites file `favourites`, as a window of it does
// while it writes them, until `release` or destruction.
struct FavouritesLockHeldElsewhere
{
    explicit FavouritesLockHeldElsewhere (const juce::File& favourites);
    ~FavouritesLockHeldElsewhere();
    void release();

    // The other process took the lock.
    bool held = false;

private:
    pid_t holder = -1;
    int holdOpen = -1;
};

// The file system refusing some of the kit's file calls, for as long as it lives.
struct RefusedFileCalls
{
    // Refuses each call of its kind whose names end as given (an empty end matches any name).
    struct Rule
    {
        Ashmere::FileCalls::Call call;
        const char* fromEndsWith = "";
        const char* toEndsWith = "";
    };

    explicit RefusedFileCalls (std::vector<Rule> rules);
    ~RefusedFileCalls();

    std::vector<Rule> rules;
    // How many calls were refused.
    int refused = 0;
};

// Two other processes that change the favourites file `favourites` back to back through the file
// code, each turning an entry of its own on and off, until `stop` or destruction. Handing over,
// each one stops under the lock after every change and goes on only when this process lets it, and
// every turn of this process's waits for the lock lets the one holding it go on: so the lock is
// released and asked for again between every two turns of a wait here.
class FavouritesChangedBackToBack
{
public:
    FavouritesChangedBackToBack (const juce::File& favourites, bool handingOver);
    ~FavouritesChangedBackToBack();

    // Both processes are at it.
    bool started = false;

    // Handing over: until one of them holds the lock and waits to go on.
    void awaitHolder();
    // Stops both; true when both ended well.
    bool stop();

private:
    // Lets the one that holds the lock go on, and returns once it has asked for the lock again:
    // it holds it again, or waits for it.
    void handOver();
    static void handOverOnWait();
    // The writer a report came from, or -1 when none is left.
    int readReport();
    int holder();

    struct Writer
    {
        pid_t process = -1;
        int goOn = -1;
        bool holding = false;
    };
    Writer writers[2];
    int reports = -1;
    bool handingOver = false;
    static FavouritesChangedBackToBack* current;
};

// A real processor and a temporary application-data folder for stores made on its state.
struct StoreFixture
{
    StoreFixture();

    std::unique_ptr<Ashmere::PresetStore> makeStore();
    // A store on this processor that shares another fixture's folder: a second plug-in window.
    std::unique_ptr<Ashmere::PresetStore> makeStoreSharing (const StoreFixture& other);
    juce::File presetsFolder() const;
    juce::File legacyFolder() const;
    juce::File favoritesFile() const;

    float value (const char* parameterId) const;     // plain value
    void setWithoutGesture (const char* parameterId, float plainValue);
    void setInGesture (const char* parameterId, float plainValue);
    void flushToState();                              // the state-tree writes JUCE's timer would make

    TemporaryFolder temporary;
    juce::File applicationData;
    OndrelAudioProcessor processor;
};
} // namespace PresetTestSupport
