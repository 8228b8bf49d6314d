#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    The comment a user sees for a file in other tools:
    - WAV: the LIST/INFO values "ICMT", "CMNT" and "COMM" of the reader's
      metadata, in that order, empty ones dropped, joined with ", "; when
      there are none, the description of the broadcast extension ("bext");
    - FLAC and Ogg Vorbis: the Vorbis comment "COMMENT", else "DESCRIPTION"
      (field names ignoring case), read from the file itself because JUCE's
      readers do not pass them on;
    - AIFF: the text of the comment chunk ("COMT"), read from the file itself.
    Empty when there is none. Reads at most the file's metadata, never its
    samples, and never more than the file holds. Any thread.
*/
juce::String readAudioFileComment (const juce::File& file, const juce::AudioFormatReader& reader);
