# Deployment values: fixed when the program is configured, never read at run time.
set(ZEROVO_SERVICE_ORIGIN "https://app.mirelo-zerovo.example"
    CACHE STRING "https origin of the service's web application, without a trailing slash")
set(ZEROVO_PREVIEW_ORIGIN "https://preview.mirelo-zerovo.example"
    CACHE STRING "https origin of the service's preview host, without a trailing slash")
set(ZEROVO_BACKEND_DOMAIN "mirelo-zerovo.example"
    CACHE STRING "domain whose subdomains the pages may reach over https and wss")
set(ZEROVO_UPDATER_PUBKEY_FILE "${CMAKE_SOURCE_DIR}/config/updater.pub"
    CACHE FILEPATH "minisign public key file that verifies every downloaded update")

foreach(origin_var ZEROVO_SERVICE_ORIGIN ZEROVO_PREVIEW_ORIGIN)
  if(NOT ${origin_var} MATCHES "^https://[^/]+$")
    message(FATAL_ERROR "${origin_var} must be an https origin without a path: ${${origin_var}}")
  endif()
endforeach()
