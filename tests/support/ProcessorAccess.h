#pragma once

#include "engine/PluginProcessor.h"

#include <string>
#include <vector>

// Parameter reads and writes in the units a host and a preset use.
inline juce::RangedAudioParameter& param (OndrelAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

inline void setPlain (OndrelAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

inline float plain (OndrelAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// The state blob a host would save now.
inline juce::MemoryBlock savedState (OndrelAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// Every parameter's plain value, one "id=value" line each, in the processor's order.
inline juce::String parameterValues (OndrelAudioProcessor& p)
{
    juce::String text;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            text << ranged->getParameterID() << "=" << plain (p, ranged->getParameterID()) << "\n";
    return text;
}

// The link snapshots as one line of XML, or nothing when the state has none.
inline juce::String snapshotsText (OndrelAudioProcessor& p)
{
    const auto snapshots = p.apvts.state.getChildWithName ("linkSnapshots");
    return snapshots.isValid() ? snapshots.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

inline juce::ValueTree snapshotChild (OndrelAudioProcessor& p, const char* band)
{
    return p.apvts.state.getChildWithName ("linkSnapshots").getChildWithName (band);
}

// Records value changes and gesture begins and ends of the parameters it watches, in order.
class ParameterEventSpy : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterEventSpy (OndrelAudioProcessor& processorToWatch, const juce::StringArray& ids) : processor (processorToWatch)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ids.isEmpty() || ids.contains (ranged->getParameterID()))
                    watched.push_back (ranged);
        for (auto* parameter : watched)
            parameter->addListener (this);
    }

    ~ParameterEventSpy() override
    {
        for (auto* parameter : watched)
            parameter->removeListener (this);
    }

    std::vector<std::string> events;

    int gestureCount() const
    {
        int count = 0;
        for (const auto& e : events)
            count += e.rfind ("begin ", 0) == 0 || e.rfind ("end ", 0) == 0 ? 1 : 0;
        return count;
    }

private:
    std::string idOf (int index) const
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return ranged != nullptr ? ranged->getParameterID().toStdString() : std::string();
    }

    void parameterValueChanged (int index, float) override { events.push_back ("value " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index));
    }

    OndrelAudioProcessor& processor;
    std::vector<juce::RangedAudioParameter*> watched;
};
