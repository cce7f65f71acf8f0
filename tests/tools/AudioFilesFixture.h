#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>

// A fresh folder per test for the files a render reads and writes, and JUCE's readers to look at
// what came out.
class AudioFilesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("dodizu-render-test");
        folder.createDirectory();
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // The whole file as JUCE reads it; keepReader, if given, receives the reader for its format
    // details.
    juce::AudioBuffer<float> read (const juce::File& f, std::unique_ptr<juce::AudioFormatReader>* keepReader = nullptr)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        if (keepReader != nullptr)
            *keepReader = std::move (reader);
        return audio;
    }

    juce::File folder;
    juce::AudioFormatManager formats;
};
