# The Ed25519 public key that the client checks a downloaded update against.
#
# A release build names the release key:
#     cmake -DVELKOR_UPDATE_PUBLIC_KEY=/path/to/release-update.pub.pem ...
# Without it the build makes a key pair of its own under <build>/update-key/ (never in the
# source tree), so the demo server and the tests can sign updates that this build accepts.
#
# Sets VELKOR_UPDATE_PUBLIC_KEY_HEX (the 32 key bytes as hex) and VELKOR_UPDATE_SIGNING_KEY
# (the generated private key, empty for a release key).

set(VELKOR_UPDATE_PUBLIC_KEY "" CACHE FILEPATH
    "PEM Ed25519 public key that updates must be signed with (empty: a key pair generated in the build tree)")

find_program(VELKOR_OPENSSL_TOOL openssl REQUIRED)
set(key_dir ${CMAKE_BINARY_DIR}/update-key)
file(MAKE_DIRECTORY ${key_dir})

function(velkor_openssl)
  execute_process(COMMAND ${VELKOR_OPENSSL_TOOL} ${ARGN} RESULT_VARIABLE rc
                  ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
  endif()
endfunction()

if(VELKOR_UPDATE_PUBLIC_KEY)
  set(VELKOR_UPDATE_SIGNING_KEY "")
  set(public_pem ${VELKOR_UPDATE_PUBLIC_KEY})
else()
  set(VELKOR_UPDATE_SIGNING_KEY ${key_dir}/update-signing.pem)
  set(public_pem ${key_dir}/update-signing.pub.pem)
  if(NOT EXISTS ${VELKOR_UPDATE_SIGNING_KEY})
    velkor_openssl(genpkey -algorithm ED25519 -out ${VELKOR_UPDATE_SIGNING_KEY})
    file(CHMOD ${VELKOR_UPDATE_SIGNING_KEY} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  velkor_openssl(pkey -in ${VELKOR_UPDATE_SIGNING_KEY} -pubout -out ${public_pem})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${public_pem})

# The DER form of an Ed25519 public key is a fixed 12-byte header and the 32 key bytes.
velkor_openssl(pkey -pubin -in ${public_pem} -outform DER -out ${key_dir}/public.der)
file(READ ${key_dir}/public.der der HEX)
string(LENGTH "${der}" der_length)
if(NOT der_length EQUAL 88 OR NOT der MATCHES "^302a300506032b6570032100")
  message(FATAL_ERROR "${public_pem} is not an Ed25519 public key")
endif()
string(SUBSTRING "${der}" 24 64 VELKOR_UPDATE_PUBLIC_KEY_HEX)
message(STATUS "Update signing key: ${public_pem}")
