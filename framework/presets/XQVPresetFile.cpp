/*
 * Moves preset documents between disk and memory, reporting failures as a status or a Result.
 * Coming in, read() loads the whole file and hands it to parse(), which checks size and nesting
 * before the JSON parser runs. Going out, toWritingForm() prints the document and writeWhole()
 * puts the bytes in place of the target. These are separate steps with no shared state, and
 * lockFileFor() only names the lock file without taking a lock.
 */
#include "framework/presets/XQVPresetFile.h"

XQVPresetFile::Contents XQVPresetFile::read (const juce::File& file)
{
    Contents c;
    if (! file.existsAsFile())
    {
        // A folder must not keep the default status, missing, since isAbsentOrEmpty() would then
        // let a writer start from nothing.
        if (file.isDirectory())
        {
            c.status = Status::unreadable;
            c.problem = "it is a folder";
        }
        return c;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        c.status = Status::unreadable;
        c.problem = in.getStatus().getErrorMessage();
        return c;
    }

    const auto size = in.getTotalLength();
    // Tested before the buffer is allocated; the cap of 67108864 bytes also keeps the size within
    // the int that the read below takes.
    if (size > maximumSize)
    {
        c.status = Status::tooLarge;
        c.problem = "it is larger than " + juce::String (maximumSize / (1024 * 1024)) + " MB";
        return c;
    }

    std::string bytes ((size_t) juce::jmax ((juce::int64) 0, size), '\0');
    const auto got = bytes.empty() ? 0 : in.read (bytes.data(), (int) bytes.size());
    // A short read counts as a failure even without a stream error, so a partial buffer never
    // reaches parse().
    if (got != (int) bytes.size() || in.getStatus().failed())
    {
        c.status = Status::unreadable;
        c.problem = in.getStatus().failed() ? in.getStatus().getErrorMessage() : juce::String ("it could not be read whole");
        return c;
    }

    return parse (bytes);
}

XQVPresetFile::Contents XQVPresetFile::parse (std::string_view bytes)
{
    Contents c;
    if (bytes.empty())
    {
        c.status = Status::empty;
        return c;
    }
    // Repeated here because callers may pass bytes that did not come through read().
    if ((int64_t) bytes.size() > maximumSize)
    {
        c.status = Status::tooLarge;
        c.problem = "it is larger than " + juce::String (maximumSize / (1024 * 1024)) + " MB";
        return c;
    }
    // Scans the raw bytes, so no deep document is ever built. Exactly 256 levels pass; the 257th
    // is refused.
    if (nestsDeeperThan (bytes, maximumDepth))
    {
        c.status = Status::tooDeep;
        c.problem = "it nests more than " + juce::String (maximumDepth) + " levels deep";
        return c;
    }

    try
    {
        // No callback, exceptions on, comments not accepted.
        c.document = nlohmann::json::parse (bytes.begin(), bytes.end(), nullptr, true, false);
        c.status = Status::parsed;
    }
    catch (const nlohmann::json::exception& e)
    {
        c.document = nullptr;
        c.status = Status::invalid;
        c.problem = safeText (e.what());
    }
    return c;
}

std::string XQVPresetFile::toWritingForm (const nlohmann::json& document)
{
    // Invalid UTF-8 cannot come from a parsed file; replacing it only keeps the printer
    // from throwing on text made elsewhere.
    const auto printed = document.dump (4, ' ', false, nlohmann::json::error_handler_t::replace);

    std::string out;
    // Room for the added carriage returns is an estimate; the string still grows if there are
    // more.
    out.reserve (printed.size() + printed.size() / 16);
    for (size_t i = 0; i < printed.size(); ++i)
    {
        const char c = printed[i];
        // The printer escapes line feeds inside strings, so the ones met here are its own line
        // ends: "{\n" becomes "{\r\n".
        if (c == '\n' && (i == 0 || printed[i - 1] != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

juce::Result XQVPresetFile::writeWhole (const juce::File& target, const std::string& bytes)
{
    const auto path = target.getFullPathName();
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return juce::Result::fail (path + " is a folder");
    if (auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
    // Replacing by rename would go through even where the user made the file read-only.
    if (target.existsAsFile() && ! target.hasWriteAccess())
        return juce::Result::fail (path + " is read-only");

    // Declared outside the stream's block so that it outlives the stream. Its destructor deletes
    // the temporary file on the early returns.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The block closes the stream before the replacement, as Windows does not normally let an
        // open file be moved.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
            return juce::Result::fail ("cannot write in " + folder.getFullPathName() + ": " + out.getStatus().getErrorMessage());
        if (! bytes.empty() && ! out.write (bytes.data(), bytes.size()))
            return juce::Result::fail ("cannot write " + path + ": " + out.getStatus().getErrorMessage());
        // Up to 16384 bytes may still sit in the buffer, so a full disk may show only here; the
        // status has to be read after the flush.
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("cannot write " + path + ": " + out.getStatus().getErrorMessage());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + path);
    return juce::Result::ok();
}

juce::File XQVPresetFile::lockFileFor (const juce::File& file)
{
    return file.getSiblingFile ("." + file.getFileName() + ".lock");
}

bool XQVPresetFile::nestsDeeperThan (std::string_view text, int depth) noexcept
{
    // Brackets are counted, not matched. A stray closer can take the level below zero, but the
    // parser rejects such text anyway. In [{"a":"[["}] the level peaks at 2, as the brackets in
    // the string are skipped.
    int level = 0;
    bool inString = false, escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            // The flag lasts for one byte: \" stays inside the string, while in \\" the second
            // backslash uses it up and the quote ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c)
        {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++level > depth)
                    return true;
                break;
            case ']':
            case '}': --level; break;
            default: break;
        }
    }
    return false;
}

juce::String XQVPresetFile::safeText (std::string_view bytes)
{
    // Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past
    // U+10FFFF); JUCE's conversion assumes it.
    const auto sequenceLength = [&bytes] (size_t i) -> size_t
    {
        const auto b = (unsigned char) bytes[i];
        size_t n = 0;
        // Narrowed limits for the second byte alone; later bytes use 80 to BF. E0 80 80 fails
        // because 80 is below A0 (overlong), and ED A0 80 because A0 is above 9F (a surrogate).
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80)
            return 1;
        if (b >= 0xC2 && b <= 0xDF)
            n = 2;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            n = 3;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            n = 4;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return 0;
        // A sequence cut off by the end of the text is malformed; this test also keeps the loop
        // below within the bytes.
        if (i + n > bytes.size())
            return 0;
        for (size_t k = 1; k < n; ++k)
        {
            const auto c = (unsigned char) bytes[i + k];
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
                return 0;
        }
        return n;
    };

    std::string clean;
    clean.reserve (bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const auto n = sequenceLength (i);
        if (n == 0)
        {
            clean += '?';
            ++i;
        }
        else
        {
            clean.append (bytes.substr (i, n));
            i += n;
        }
    }
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}
