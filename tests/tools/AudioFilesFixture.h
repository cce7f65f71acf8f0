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

    // The audio as a file of the format its extension names.
    void write (const juce::File& f, const juce::AudioBuffer<float>& audio, double rate, int bits)
    {
        f.deleteFile();
        auto* format = formats.findFormatForFileExtension (f.getFileExtension());
        ASSERT_NE (format, nullptr);
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::File folder;
    juce::AudioFormatManager formats;
};
