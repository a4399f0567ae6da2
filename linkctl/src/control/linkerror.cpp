#include <vantrel/linkerror.h>

namespace vantrel {

LinkError::LinkError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString LinkError::message() const
{
    return QString::fromStdString(what());
}

} // namespace vantrel
