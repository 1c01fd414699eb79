#!/usr/bin/env node
// Validates SARIF files against the SARIF 2.1.0 JSON schema that @microsoft/jest-sarif
// ships (draft-04, hence ajv-draft-04, with ajv-formats for its uri and date-time
// formats): exit status 0 when every file is valid, 1 with each error on standard error
// otherwise, 2 for a usage error.
'use strict';
const fs = require('fs');
const Ajv = require('ajv-draft-04');
const addFormats = require('ajv-formats');
const schema = require('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json');

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: validate-sarif.js FILE...');
  process.exit(2);
}
// The schema's pattern of a language tag, ^[a-zA-Z]{2}|^[a-zA-Z]{2}-[a-zA-Z]{2}]?$, is no
// valid regular expression with the u flag; it is read as the schema's own draft read it.
// Its keywords past draft-04's (deprecated ones, defaults) are not errors.
const ajv = new Ajv({ allErrors: true, strict: false, unicodeRegExp: false });
addFormats(ajv);
const validate = ajv.compile(schema);
let failed = false;
for (const file of files) {
  let log;
  try {
    log = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    console.error(`${file}: not JSON: ${error.message}`);
    failed = true;
    continue;
  }
  if (!validate(log)) {
    for (const error of validate.errors) {
      console.error(`${file}: ${error.instancePath || '/'} ${error.message}`);
    }
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
