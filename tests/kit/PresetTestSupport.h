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
