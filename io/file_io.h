// The codec's source and sink bound to the platform's files: the one place
// where a conversion, an export or a preview reads a stream and writes an
// output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bitmap/bitmap.h"
#include "platform/output.h"

namespace bmp565 {

// A source read from an open stream, unbuffered: the codec reads whole
// blocks. A read that a signal interrupts (EINTR) goes on, so that a stop
// and a continue do not end it.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* stream);
    std::size_t read(std::uint8_t* buf, std::size_t size) override;
    bool failed() const override;
    // Why a read failed: the system's error where it left one.
    Cause cause() const;

private:
    std::FILE* stream_;
    int error_ = 0;
};

// An output file as the codec's sink: nothing is made before open(), and
// what is written is published by commit() only, complete or not at all.
class FileSink : public ByteSink {
public:
    // `exact` is false where the system could not take the name as typed:
    // then nothing is opened.
    FileSink(std::string name, const OutputRequest& request, bool exact = true);

    // Returns false and keeps result() and cause() where the output cannot be opened.
    bool open() override;
    // open() in its two steps (OutputFile::plan, OutputFile::openPlanned).
    bool plan();
    bool openPlanned();
    bool write(const std::uint8_t* buf, std::size_t size) override;
    // A file written under a temporary name is gone back over (OutputFile::seek).
    bool revisits() const override { return file_.publishesWhole(); }
    bool seek(std::uint64_t offset) override { return file_.seek(offset); }
    bool readBack(std::uint8_t* buf, std::size_t size) override { return file_.readBack(buf, size); }
    // Returns false and keeps the cause where the output could not be published.
    bool commit();
    void discard();

    const std::string& name() const { return name_; }
    OpenResult result() const { return result_; }
    // Why open(), write() or commit() failed.
    Cause cause() const;
    // The disk file that commit() published.
    FileId written() const { return file_.written(); }
    // What a failure costs the earlier file (OutputFile::lossOnFailure).
    const char* lossOnFailure() const { return file_.lossOnFailure(); }
    // Whether the output is published once complete (OutputFile::publishesWhole).
    bool publishesWhole() const { return file_.publishesWhole(); }

private:
    std::string name_;
    bool exact_;
    OutputRequest request_;
    OutputFile file_;
    OpenResult result_ = OpenResult::cannotCreate;
};

// Standard output as the codec's sink, in binary mode. A closed pipe fails
// the write (EPIPE), since SIGPIPE is ignored.
class StandardOutputSink : public ByteSink {
public:
    bool open() override { return true; }
    bool write(const std::uint8_t* buf, std::size_t size) override;
    // Flushes what is buffered; returns false and keeps the cause where
    // anything written did not arrive.
    bool finish();
    const Cause& cause() const { return cause_; }

private:
    Cause cause_;
};

}  // namespace bmp565
