// The signer against the example requests published with the S3 signature documentation
// (access key AKIAIOSFODNN7EXAMPLE, us-east-1, 24 May 2013): their canonical request, string to
// sign and signature are public test vectors.
#include "platform/snowflake/file_transfer/sigv4.hpp"
#include "platform/http/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace platform::snowflake::file_transfer {
namespace {

const SigV4Credentials kExampleCredentials{"AKIAIOSFODNN7EXAMPLE",
                                           "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", ""};
constexpr char kDate[] = "20130524T000000Z";
constexpr char kEmptyHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

SigV4Request example(std::string method, std::string uri,
                     std::vector<std::pair<std::string, std::string>> headers,
                     std::string payload_hash = kEmptyHash) {
  headers.emplace_back("Host", "examplebucket.s3.amazonaws.com");
  headers.emplace_back("x-amz-date", kDate);
  headers.emplace_back("x-amz-content-sha256", payload_hash);
  return {.method = std::move(method),
          .canonical_uri = std::move(uri),
          .headers = std::move(headers),
          .payload_hash = std::move(payload_hash)};
}

TEST(SigV4, GetObjectExampleMatchesEveryPublishedStep) {
  const SigV4Signature signature = sign_v4(example("GET", "/test.txt", {{"Range", "bytes=0-9"}}),
                                           kExampleCredentials, "us-east-1", "s3", kDate);
  EXPECT_EQ(signature.canonical_request,
            "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
            "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
            "\nx-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(signature.string_to_sign,
            "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
            "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
  EXPECT_EQ(signature.signature,
            "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
  EXPECT_EQ(signature.authorization,
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

TEST(SigV4, PutObjectAndBucketExamplesMatchTheirSignatures) {
  const std::string body_hash = sha256_hex("Welcome to Amazon S3.");
  EXPECT_EQ(body_hash, "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
  const std::string uri = "/" + http::percent_encode_path("test$file.text");
  EXPECT_EQ(uri, "/test%24file.text");
  EXPECT_EQ(sign_v4(example("PUT", uri,
                            {{"Date", "Fri, 24 May 2013 00:00:00 GMT"},
                             {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
                            body_hash),
                    kExampleCredentials, "us-east-1", "s3", kDate)
                .signature,
            "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");

  SigV4Request lifecycle = example("GET", "/", {});
  lifecycle.query = {{"lifecycle", ""}};
  EXPECT_EQ(sign_v4(lifecycle, kExampleCredentials, "us-east-1", "s3", kDate).signature,
            "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543");

  SigV4Request listing = example("GET", "/", {});
  listing.query = {{"prefix", "J"}, {"max-keys", "2"}};  // sorted by the signer
  EXPECT_EQ(sign_v4(listing, kExampleCredentials, "us-east-1", "s3", kDate).signature,
            "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
}

TEST(SigV4, HeaderValuesAreTrimmedAndFoldedAndTheSecretStaysOut) {
  const SigV4Signature folded = sign_v4(example("GET", "/test.txt", {{"Range", "  bytes=0-9  "}}),
                                        kExampleCredentials, "us-east-1", "s3", kDate);
  EXPECT_EQ(folded.signature, "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
  const SigV4Signature spaced = sign_v4(example("GET", "/", {{"X-Note", " a   b "}}),
                                        kExampleCredentials, "us-east-1", "s3", kDate);
  EXPECT_NE(spaced.canonical_request.find("x-note:a b\n"), std::string::npos);
  EXPECT_EQ(folded.authorization.find(kExampleCredentials.secret_access_key), std::string::npos);
}

TEST(SigV4, WritesTheRequestDateInUtc) {
  EXPECT_EQ(amz_date(std::chrono::system_clock::time_point(std::chrono::seconds(1369353600))),
            "20130524T000000Z");
}

}  // namespace
}  // namespace platform::snowflake::file_transfer
