/*
 * Converts a genre to a keyed dictionary and back, duplicates it, and prints it for logs. Encoding
 * and decoding share the same three literal keys, so a key changed on one side alone loses that
 * value on the round trip.
 */
#include "podcasts/Classes/Database/MTGenre.h"

#include "platform/foundation/Format.h"

void MTGenre::encodeWithCoder(pf::Dictionary& coder) const
{
    coder.set("name", pf::Value(m_name));
    coder.set("identifier", pf::Value(m_identifier));
    coder.set("children", m_children ? pf::Value(*m_children) : pf::Value());
}

std::shared_ptr<MTGenre> MTGenre::initWithCoder(const pf::Dictionary& coder)
{
    auto genre = std::make_shared<MTGenre>();
    genre->m_name = coder["name"].stringValue();
    genre->m_identifier = coder["identifier"].stringValue();
    // Anything but an array, including the empty value written for null children, leaves
    // m_children null.
    if (const pf::Value* children = coder.get("children"); children && children->isArray())
        genre->m_children = std::make_shared<pf::Array>(children->arrayValue());
    return genre;
}

std::shared_ptr<MTGenre> MTGenre::copy() const
{
    auto genre = std::make_shared<MTGenre>();
    genre->m_name = m_name;
    genre->m_identifier = m_identifier;
    genre->m_children = m_children;
    return genre;
}

pf::String MTGenre::description() const
{
    return pf::format("<%p> %@ %@", static_cast<const void*>(this), pf::Value(m_name), pf::Value(m_identifier));
}
