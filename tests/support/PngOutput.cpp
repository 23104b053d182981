/*
 * Saves component snapshots as PNG files under the test output directory, replacing any file
 * already there.
 */
#include "PngOutput.h"


namespace TestSupport
{
bool writePng (const juce::Image& image, const juce::String& relativePath)
{
    const auto file = juce::File (RAVQUIN_TEST_OUTPUT_DIR).getChildFile (relativePath);

    // deleteFile also succeeds when no file exists, so only a failed removal stops the write.
    if (! file.getParentDirectory().createDirectory() || ! file.deleteFile())
        return false;

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}
} // namespace TestSupport
