#pragma once

namespace Base {

class ObjectLessor;

// A borrower of an object lent by an ObjectLessor.
class IObjectLessee
{
public:
    // Stops using the object and returns true when lessor is the one it holds the object
    // from; otherwise changes nothing and returns false.
    virtual bool revokeLease(ObjectLessor *lessor) = 0;

protected:
    ~IObjectLessee() = default;
};

} // namespace Base
