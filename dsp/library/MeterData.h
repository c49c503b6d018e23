#pragma once

/** The base of every payload carried by the meter channel. A listener gets a const
    reference and knows from its subscription which concrete payload arrives. */
class MeterData
{
public:
    virtual ~MeterData() = default;
};
