// The artwork generator refuses a text that lacks a language unless the design marks it
// "kept": run on a copy of RSQA Soft Ruve's design with one text added to its texts.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test case writes a scratch artwork tree holding the real shared texts, the real panel and a
// texts file with one entry spliced in, runs the Python generator on it and keeps its exit code
// and merged output. The table in the test pairs such entries with the expected outcome: exit code
// 0, or exit code 1 with a message naming the languages that are absent. The source tree is only
// read, so cases cannot affect one another.
const juce::File sourceDir (CORVANE_SOURCE_DIR);

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

struct Run
{
    // Stays -1 when the process cannot be started, which matches neither expected code, so a
    // missing interpreter fails both kinds of case.
    int exitCode = -1;
    juce::String output;
};

/** The generator on a copy of Soft Ruve's design whose own texts gain one entry. */
Run generateWith (const juce::String& entry)
{
    const auto root = juce::File::createTempFile ("artwork");
    root.createDirectory();
    const auto design = root.getChildFile ("rsqa-soft-ruve");
    design.createDirectory();
    root.getChildFile ("rsqa").createDirectory();
    const auto artwork = sourceDir.getChildFile ("resources/artwork");
    artwork.getChildFile ("rsqa/texts.json").copyFileTo (root.getChildFile ("rsqa/texts.json"));
    artwork.getChildFile ("rsqa-soft-ruve/panel.json").copyFileTo (design.getChildFile ("panel.json"));
    const auto texts = artwork.getChildFile ("rsqa-soft-ruve/texts.json").loadFileAsString().trimEnd();
    // The trimmed file ends in its closing brace; dropping that character leaves room for a comma,
    // the entry and a new brace. The object must already hold an entry, or the comma would make
    // invalid JSON.
    design.getChildFile ("texts.json").replaceWithText (texts.dropLastCharacters (1).trimEnd() + ",\n  " + entry + "\n}\n");

    juce::ChildProcess child;
    Run run;
    if (child.start (juce::StringArray { "/usr/bin/python3", sourceDir.getChildFile ("tools/make_artwork.py").getFullPathName(),
                                         design.getFullPathName(), root.getChildFile ("out").getFullPathName() },
                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // Reading until the output ends comes before the wait: a child blocked on a full pipe
        // would otherwise never finish.
        run.output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        run.exitCode = (int) child.getExitCode();
    }
    root.deleteRecursively();
    return run;
}
}

TEST (ArtworkGenerator, ATextMustHaveEveryLanguageOrBeMarkedKept)
{
    const auto all = utf8 (R"("en": "New", "es": "Nuevo", "pt": "Novo", "fr": "Nouveau", "it": "Nuovo", "ko": "새", "ja": "新", )"
                           R"("zh-Hans": "新", "zh-Hant": "新", "ar": "جديد", "he": "חדש")");
    const struct
    {
        const char* what;
        juce::String entry;
        bool builds;
        // Matched right after "lacks ", so it may be just the start of the list, as "es," is in
        // the last case.
        const char* missing;
    } cases[] {
        { "every language", R"("added": {)" + all + "}", true, "" },
        { "English alone", R"("added": {"en": "New"})", false, "es, pt, fr, it, ko, ja, zh-Hans, zh-Hant, ar, he" },
        { "English alone, kept", R"("added": {"kept": true, "en": "New"})", true, "" },
        { "one language short", R"("added": {)" + all.replace (utf8 (R"(, "he": "חדש")"), "") + "}", false, "he" },
        { "one language empty", R"("added": {)" + all.replace (R"("fr": "Nouveau")", R"("fr": "")") + "}", false, "fr" },
        { "marked not kept", R"("added": {"kept": false, "en": "New"})", false, "es," },
    };
    for (const auto& c : cases)
    {
        const auto run = generateWith (c.entry);
        if (c.builds)
        {
            EXPECT_EQ (run.exitCode, 0) << c.what << ": " << run.output;
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1) << c.what;
            EXPECT_TRUE (run.output.contains ("text added lacks " + juce::String (c.missing))) << c.what << ": " << run.output;
        }
    }
}
