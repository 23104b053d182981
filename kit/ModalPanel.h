#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace Ashmere
{
// A dialog card drawn inside the plug-in window: it covers and dims its parent, shows a centred
// body with an optional title, message, link rows, input rows and a row of buttons, and answers
// with exactly one integer result through `onResult`.
class ModalPanel : public juce::Component
{
public:
    // The key result that sends nothing.
    static constexpr int noResult = std::numeric_limits<int>::min();

    // One input row: a caption on the left and a text field (or a component of the builder's own).
    struct Field
    {
        juce::String key;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::TextEditor> editor;
        std::unique_ptr<juce::Component> extra;
    };

    // A clickable line of text that opens a web or mail address.
    class LinkLabel : public juce::Component
    {
    public:
        LinkLabel (const juce::String& text, const juce::String& url);
        ~LinkLabel() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        // Only web addresses and mail addresses are handed to the system, and only ones that
        // no shell can read as anything but a quoted word.
        static bool isOpenableAddress (const juce::String& address);

        juce::String text;
        juce::String url;
        bool hovered = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkLabel)
    };

    ModalPanel();
    ~ModalPanel() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;

    void addButton (const juce::String& text, int result, bool isReturnKey, bool isEscapeKey);
    void addTextEditor (const juce::String& key, const juce::String& initialText,
                        const juce::String& labelText, int maximumLength);
    void addLink (const juce::String& text, const juce::String& url);

    juce::String getText (const juce::String& key) const;
    int cardHeight() const;

    // The card's body in its own coordinates, as painted.
    juce::Rectangle<int> bodyBounds() const;

    // Hands `result` to the callback once; later calls find it taken and do nothing.
    void finish (int result);

    std::function<void (int)> onResult;
    juce::String title;
    juce::String message;
    std::vector<std::unique_ptr<LinkLabel>> links;
    std::vector<Field> fields;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::vector<int> buttonResults;
    int returnResult = noResult;
    int escapeResult = noResult;

private:
    int messageLineCount() const;
    juce::Rectangle<int> contentArea() const;
    void finishWithKeyResult (int keyResult);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalPanel)
};
} // namespace Ashmere
