#pragma once

#include <vantrel/vantrelctl2_export.h>

#include <QString>

#include <stdexcept>

namespace vantrel {

// The one exception the control throws: init and StopCom end with it when the
// port text is no port number or the port cannot be bound or listened on.
class VANTRELCTL2_EXPORT LinkError : public std::runtime_error
{
public:
    explicit LinkError(const QString &message);
    QString message() const;
};

} // namespace vantrel
