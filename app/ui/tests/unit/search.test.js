import { test } from 'node:test';
import assert from 'node:assert/strict';
import { matchesSearch } from '../../src/lib/search.js';

test('matchesSearch finds a name or a tax id', () => {
  const name = 'บริษัท อัลฟ่า เทรดดิ้ง จำกัด (Alpha Trading)';
  const taxId = '0105555000005';
  const cases = [
    ['', true],
    ['   ', true],
    [null, true],
    ['อัลฟ่า', true],
    ['  อัลฟ่า ', true],
    ['ALPHA', true],
    ['alpha trading', true],
    ['เบต้า', false],
    ['0105', true],
    ['01-05', true],
    ['0105 5550', true],
    ['0-1055-55000-00-5', true],
    ['9999', false],
    // A query of only separators is not a run of digits: it must not match every tax id.
    ['-', false],
    [' - ', false],
    ['0105a', false],
  ];
  for (const [query, expected] of cases) assert.equal(matchesSearch(name, taxId, query), expected, String(query));
});

test('matchesSearch copes with a missing name or tax id', () => {
  assert.equal(matchesSearch(null, '0105555000005', '0105'), true);
  assert.equal(matchesSearch('Alpha', null, '0105'), false);
  assert.equal(matchesSearch('Alpha', null, 'alp'), true);
});
