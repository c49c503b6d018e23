#pragma once

#include "platform/skia/SkPath.h"
#include "platform/skia/SkRefCnt.h"

/** Turns a path into another before it is filled or stroked (dashes, roughening,
    rounded corners). */
class SkPathEffect : public SkRefCnt
{
public:
    /** Writes the effect's result into dst; returns false (dst untouched) when the
        effect does not apply to src. */
    bool filterPath (SkPath* dst, const SkPath& src) const;

protected:
    virtual bool onFilterPath (SkPath* dst, const SkPath& src) const = 0;
};
