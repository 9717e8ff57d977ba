/*
 * Serves the page's requests from asset tables held in memory. Registration hands WebKit a
 * heap-allocated source with the tables and the policy, and WebKit passes it back to the callback
 * for each request. The callback checks the address, finds and decompresses the asset, and
 * finishes the request with either a full response or an error.
 */
#include "app/shell/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <utility>
#include <vector>

#include "app/shell/shell_texts.hpp"

namespace tolvane::app {

namespace {

// Owned by the registration and deleted by its destroy callback. The vector copies only the spans,
// so the assets they point to must outlive it.
struct SchemeSource {
  std::vector<std::span<const EmbeddedAsset>> tables;
  std::string content_security_policy;  // NUL-terminated for the header
};

void refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Once any header is set, WebKit takes the content type from the headers alone: without Content-Type the
// stylesheet would be refused in strict mode and the fonts never load.
SoupMessageHeaders* response_headers(const EmbeddedAsset& asset, const std::string& policy) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // The content type is a string_view, which need not end in NUL; the temporary string supplies
  // the terminator and lives until the call returns.
  soup_message_headers_append(headers, "Content-Type", std::string(asset.content_type).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  return headers;
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const SchemeSource*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(page_prefix))
    return refuse(request, G_IO_ERROR_NOT_FOUND, std::string(shell_texts::not_a_page_address));
  const EmbeddedAsset* asset = find_asset_in(source.tables, webkit_uri_scheme_request_get_path(request));
  if (asset == nullptr) return refuse(request, G_IO_ERROR_NOT_FOUND, std::string(shell_texts::no_page));
  auto served = decompress_asset(*asset);
  if (!served) return refuse(request, G_IO_ERROR_INVALID_DATA, served.error());

  // The text moves to the heap because WebKit may read the stream after this function has
  // returned. The GBytes uses the buffer without copying it and deletes the string when its last
  // reference goes.
  auto* body = new std::string(std::move(*served));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // The response takes over the headers, so they are not released here, unlike the three objects
  // below, whose own references this function still holds.
  webkit_uri_scheme_response_set_http_headers(response, response_headers(*asset, source.content_security_policy));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, std::span<const std::span<const EmbeddedAsset>> tables,
                           std::string_view content_security_policy) {
  const std::string scheme(asset_scheme);
  // The source is allocated here and freed by the last argument when WebKit drops the
  // registration.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), answer, new SchemeSource{{tables.begin(), tables.end()}, std::string(content_security_policy)},
      [](gpointer data) { delete static_cast<SchemeSource*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tolvane::app
